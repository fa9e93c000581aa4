# Writes a small Outlook .msg file (an OLE compound file of MAPI property
# streams) for the .msg conversion test.
use strict;
use warnings;
use utf8;
use Encode qw(encode);
use OLE::Storage_Lite;

my ($file) = @ARGV;
sub item { OLE::Storage_Lite::PPS::File->new(OLE::Storage_Lite::Asc2Ucs($_[0]), encode('UTF-16LE', $_[1])) }
my @items = (
    item('__substg1.0_0037001F', 'Quarterly report – Grüße'),
    item('__substg1.0_1000001F', "Hello from an Outlook message.\nSecond line of the body.\n"),
    item('__substg1.0_0C1A001F', 'Zoë Sender'),
    item('__substg1.0_0C1F001F', 'zoe@example.org'),
    item('__substg1.0_0C1E001F', 'SMTP'),
    item('__substg1.0_0E04001F', 'Bob Receiver'),
);
my $root = OLE::Storage_Lite::PPS::Root->new(undef, undef, \@items);
$root->save($file) or die "cannot write $file\n";
