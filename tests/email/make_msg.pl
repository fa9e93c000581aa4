# Writes a small Outlook .msg file (an OLE compound file of MAPI property
# streams) for the .msg conversion tests. With a depth, the message carries
# messages attached one inside another that many levels deep, each named
# "Level N" and holding the next. With a number of files, the innermost
# message carries that many small text files ("noteN.txt") side by side.
# With a number of recipients, the outer message is addressed to that many
# people ("Person N"). With a separator, the storages of attachments and
# recipients carry it where their names have a dot: msgconvert reads any
# character but a letter, digit or underscore there.
use strict;
use warnings;
use utf8;
use Encode qw(encode decode);
use OLE::Storage_Lite;

my ($file, $depth, $files, $recipients, $separator) = @ARGV;
$depth //= 0;
$files //= 0;
$recipients //= 0;
$separator = defined $separator ? decode('UTF-8', $separator) : '.';
sub name { encode('UTF-16LE', $_[0]) }
sub item { OLE::Storage_Lite::PPS::File->new(name($_[0]), encode('UTF-16LE', $_[1])) }
sub storage { OLE::Storage_Lite::PPS::Dir->new(name($_[0]), undef, undef, $_[1]) }

# The text files attached side by side.
sub files {
    return map {
        storage(sprintf('__attach_version1%s0_#%08X', $separator, $_), [
            OLE::Storage_Lite::PPS::File->new(name('__substg1.0_37050003'), pack('V', 1)), # attached by value
            item('__substg1.0_3707001F', "note$_.txt"),
            OLE::Storage_Lite::PPS::File->new(name('__substg1.0_37010102'), "Note $_\n"),
        ])
    } 1 .. $files;
}
# The message attached at `level` and, in it, the one at the next level.
sub attached {
    my ($level) = @_;
    my @items = (item('__substg1.0_0037001F', "Level $level"), item('__substg1.0_1000001F', "Body of level $level\n"));
    push @items, $level < $depth ? attachment($level + 1) : files();
    return @items;
}
sub attachment {
    my ($level) = @_;
    return storage("__attach_version1${separator}0_#00000000", [
        OLE::Storage_Lite::PPS::File->new(name('__substg1.0_37050003'), pack('V', 5)), # attached by value
        item('__substg1.0_3707001F', "level$level.msg"),
        storage('__substg1.0_3701000D', [attached($level)]),
    ]);
}

# The people the outer message is addressed to.
sub recipients {
    return map {
        storage(sprintf('__recip_version1%s0_#%08X', $separator, $_ - 1), [
            item('__substg1.0_3001001F', "Person $_"),
            item('__substg1.0_3002001F', 'SMTP'),
            item('__substg1.0_3003001F', "person$_\@example.org"),
            OLE::Storage_Lite::PPS::File->new(name('__substg1.0_0C150003'), pack('V', 1)), # to
        ])
    } 1 .. $recipients;
}

my @items = (
    item('__substg1.0_0037001F', 'Quarterly report – Grüße'),
    item('__substg1.0_1000001F', "Hello from an Outlook message.\nSecond line of the body.\n"),
    item('__substg1.0_0C1A001F', 'Zoë Sender'),
    item('__substg1.0_0C1F001F', 'zoe@example.org'),
    item('__substg1.0_0C1E001F', 'SMTP'),
    item('__substg1.0_0E04001F', join('; ', 'Bob Receiver', map { "Person $_" } 1 .. $recipients)),
    recipients(),
);
push @items, $depth > 0 ? attachment(1) : files();
my $root = OLE::Storage_Lite::PPS::Root->new(undef, undef, \@items);
$root->save($file) or die "cannot write $file\n";
