# An FTP server for the upload tests: pyftpdlib on 127.0.0.1, a port the
# system picks (written to the log as "... server on 127.0.0.1:<port>"), one
# account, every command logged. With TLS required on the control and the
# data connections unless --plain; with --truncate-to N it keeps only the
# first N bytes of each file it receives, yet answers as if all was stored.
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--truncate-to", type=int, default=-1)
    args = parser.parse_args()

    logging.basicConfig(level=logging.DEBUG, stream=sys.stderr,
                        format="[%(levelname)1.1s %(asctime)s] %(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmw")

    class DataHandler(TLS_DTPHandler):
        # Clients such as libcurl start the data connection's TLS handshake
        # as soon as it is open, before the transfer command; pyftpdlib would
        # take that early read for a hang-up.
        def readable(self):
            if self._ssl_accepting:
                return True
            return super().readable()

    base = FTPHandler if args.plain else TLS_FTPHandler

    class Handler(base):
        def on_file_received(self, file):
            if args.truncate_to >= 0:
                os.truncate(file, args.truncate_to)

    if not args.plain:
        Handler.dtp_handler = DataHandler
        Handler.certfile = args.cert
        Handler.keyfile = args.key
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
