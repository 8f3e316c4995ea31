#!/usr/bin/python3
# A mail server for the log-mail tests: SMTP with TLS from the first byte
# (implicit TLS, as on port 465) on 127.0.0.1 and a port of its own, which it
# prints as "ready <port>". Each message it accepts is written to
# <out>/message<N>.eml (its bytes as received), with the envelope and the
# account that logged in beside it in <out>/message<N>.json.
#
#   smtps_server.py CERT KEY OUT_DIR USER PASSWORD
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

cert, key, out_dir, user, password = sys.argv[1:6]


def account(session):
    # What the authenticator handed back: the user name that logged in.
    data = session.auth_data
    if isinstance(data, LoginPassword):
        data = data.login
    return data.decode() if isinstance(data, bytes) else data


class Handler:
    async def handle_DATA(self, server, session, envelope):
        number = len([name for name in os.listdir(out_dir) if name.endswith(".eml")])
        base = os.path.join(out_dir, "message%d" % number)
        with open(base + ".json.tmp", "w") as out:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                       "login": account(session)}, out)
        with open(base + ".eml.tmp", "wb") as out:
            out.write(envelope.original_content or envelope.content)
        os.rename(base + ".json.tmp", base + ".json")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted"


def authenticate(server, session, envelope, mechanism, auth_data):
    if (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
            and auth_data.password == password.encode()):
        return AuthResult(success=True, auth_data=auth_data.login)
    return AuthResult(success=False, handled=False)


async def main():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(Handler(), hostname="mail.test", authenticator=authenticate, auth_require_tls=False),
        "127.0.0.1", 0, ssl=context)
    print("ready %d" % server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Future()


asyncio.run(main())
