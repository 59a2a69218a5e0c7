"""A loopback SMTP server for the mail tests: saves every message it accepts.

Usage: smtp_sink.py FOLDER [--tls CERT KEY] [--auth USER PASSWORD]
Writes the port it listens on to FOLDER/port once it accepts connections. Message n goes
to FOLDER/mail-n/: "raw" as received, "envelope" (sender, recipients, whether TLS was on,
who logged in), "subject", the decoded "html" or "plain" body, and each attachment as
"attachment-<file name>". The folder appears whole.
"""
import email
import email.policy
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class SaveToFolder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = os.path.join(self.folder, "mail-%d" % self.count)
        os.mkdir(name + ".tmp")

        def write(file, data):
            with open(os.path.join(name + ".tmp", file), "wb") as out:
                out.write(data if isinstance(data, bytes) else data.encode())

        write("raw", envelope.original_content)
        auth = getattr(session, "auth_data", None)
        login = auth.login.decode() if isinstance(auth, LoginPassword) else ""
        write("envelope", "from=%s\nto=%s\ntls=%s\nlogin=%s\n" % (
            envelope.mail_from, ",".join(envelope.rcpt_tos), session.ssl is not None, login))
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        write("subject", str(message["subject"]))
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                write("attachment-" + os.path.basename(part.get_filename()), part.get_payload(decode=True))
            elif part.get_content_type() == "text/html":
                write("html", part.get_payload(decode=True))
            elif part.get_content_type() == "text/plain":
                write("plain", part.get_payload(decode=True))
        os.rename(name + ".tmp", name)
        return "250 OK"


def main():
    folder = sys.argv[1]
    args = sys.argv[2:]
    tls = None
    auth = None
    while args:
        if args[0] == "--tls":
            tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            tls.load_cert_chain(args[1], args[2])
            args = args[3:]
        elif args[0] == "--auth":
            auth = (args[1].encode(), args[2].encode())
            args = args[3:]
        else:
            raise SystemExit("unknown argument " + args[0])

    def authenticator(server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and (data.login, data.password) == auth
        return AuthResult(success=ok, handled=False, auth_data=data if ok else None)

    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()

    kwargs = {}
    if tls is not None:
        kwargs["tls_context"] = tls
    if auth is not None:
        kwargs["authenticator"] = authenticator
        kwargs["auth_require_tls"] = tls is not None
        # Without TLS the test checks that the client refuses to authenticate in clear.
    else:
        kwargs["auth_require_tls"] = False
    controller = Controller(SaveToFolder(folder), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    with open(os.path.join(folder, "port.tmp"), "w") as out:
        out.write(str(port))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    threading.Event().wait()


if __name__ == "__main__":
    main()
