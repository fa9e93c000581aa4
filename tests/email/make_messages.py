"""Writes test e-mail messages with Python's email package and, beside them,
expected.json: every header value and body as Python itself decodes them."""
import json
import sys
from email import charset as cs
from email import message_from_bytes
from email.header import Header, decode_header, make_header
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.utils import formataddr

out = sys.argv[1]
port = sys.argv[2] if len(sys.argv) > 2 else "9"


def qp(name):
    c = cs.Charset(name)
    c.body_encoding = cs.QP
    return c


def mixed():
    msg = MIMEMultipart("mixed")
    msg["From"] = formataddr(("Zoë Ünicode", "zoe@example.org"))
    msg["To"] = "Bob <bob@example.org>"
    msg["Cc"] = formataddr(("Åsa Öberg", "asa@example.org"))
    msg["Date"] = "Tue, 15 Dec 2026 10:00:00 +0100"
    msg["Subject"] = Header("Grüße aus Köln — über die Brücke und weiter bis zum Dom, mit Umlauten", "utf-8")
    alt = MIMEMultipart("alternative")
    plain = ("Grüße aus Köln — a line long enough that quoted-printable must break it with a soft line "
             "break somewhere past seventy-six characters.\nSecond line: 2 + 2 = 4, 100 % sure.\n")
    alt.attach(MIMEText(plain, "plain", qp("utf-8")))
    html = ("<html><head><title>ignored</title><style>p { color: red; }</style></head>"
            "<body class=\"mail\">\n<h1>Grüße</h1>\n<p>Hello <b>Zoë</b> &amp; friends, "
            "<a href=\"https://example.org/a?x=1&amp;y=2\">link</a></p>\n</body></html>")
    alt.attach(MIMEText(html, "html", "utf-8"))
    msg.attach(alt)
    pdf = MIMEApplication(b"%PDF-1.4\n% not a real document\n", "pdf")
    pdf.add_header("Content-Disposition", "attachment",
                   filename=Header("Résumé 2026.pdf", "utf-8").encode())
    msg.attach(pdf)
    return msg


def cp1252():
    msg = MIMEText("Prix : 5 € – «très» ‘bien’ … naïve café\nZweite Zeile.\n", "plain", qp("windows-1252"))
    msg["From"] = "shop@example.org"
    msg["To"] = "you@example.org"
    msg["Subject"] = Header("Prix en € – «très» bon", "windows-1252")
    return msg


def hostile():
    body = ("<html><head><script>document.title='pwned-head'</script></head>"
            "<body onload=\"document.title='pwned-onload'\">"
            "<h1 id=\"greet\">Hello reader</h1>"
            "<script>document.getElementById('greet').textContent='pwned-script'</script>"
            "<img src=\"missing.png\" onerror=\"document.body.setAttribute('data-pwned','onerror')\">"
            f"<img src=\"http://127.0.0.1:{port}/track.png\" width=\"1\" height=\"1\">"
            "<img src=\"http://tracker.example/pixel.gif\">"
            "<a href=\"javascript:document.title='pwned-link'\">click</a>"
            f"<p style=\"background: url(http://127.0.0.1:{port}/bg.png)\">styled text</p>"
            f"<p style=\"background: u&#114;l(http://127.0.0.1:{port}/decimal.png)\">decimal reference</p>"
            f"<p style=\"background: &#x75;rl(http://127.0.0.1:{port}/hex.png)\">hex reference</p>"
            f"<p style=\"background: \\75 rl(http://127.0.0.1:{port}/escape.png)\">CSS escape</p>"
            f"<p style=\"background: url('http://127.0.0.1:{port}/comment.png'/* c */)\">comment in url</p>"
            f"<p style=\"background: url(http://127.0.0.1:{port}/open.png\">unclosed url</p>"
            f"<svg><style>p.s {{ background: u&#114;l(http://127.0.0.1:{port}/svg.png) }}</style></svg>"
            "<p class=\"s\">style inside SVG</p>"
            f"<iframe src=\"http://127.0.0.1:{port}/frame\"></iframe>"
            f"<link rel=\"stylesheet\" href=\"http://127.0.0.1:{port}/style.css\">"
            "</body></html>")
    msg = MIMEText(body, "html", "utf-8")
    msg["From"] = "Mallory <mallory@example.org>"
    msg["To"] = "victim@example.org"
    msg["Subject"] = "Hostile <page>"
    return msg


def decoded(value):
    return str(make_header(decode_header(value))) if value is not None else None


def expected(raw):
    msg = message_from_bytes(raw)
    result = {"headers": [], "plain": None, "html": None, "attachments": []}
    for label in ("From", "To", "Cc", "Date", "Subject"):
        if msg[label] is not None:
            result["headers"].append([label, decoded(msg[label])])
    for part in msg.walk():
        if part.is_multipart():
            continue
        disposition = part.get_content_disposition()
        if disposition == "attachment" or part.get_content_maintype() != "text":
            result["attachments"].append(decoded(part.get_filename() or part.get_param("name")))
            continue
        text = part.get_payload(decode=True).decode(part.get_content_charset() or "utf-8")
        key = "plain" if part.get_content_subtype() == "plain" else "html"
        if result[key] is None:
            result[key] = text
    return result


everything = {}
for name, make in (("mixed", mixed), ("cp1252", cp1252), ("hostile", hostile)):
    raw = make().as_bytes()
    with open(f"{out}/{name}.eml", "wb") as f:
        f.write(raw)
    everything[name] = expected(raw)
with open(f"{out}/expected.json", "w", encoding="utf-8") as f:
    json.dump(everything, f, ensure_ascii=False, indent=1)
