# An FTP server with explicit TLS for the upload tests: pyftpdlib's TLS
# handler on 127.0.0.1, a port the system picks (written to the log as
# "starting FTP server on 127.0.0.1:<port>"), one account, TLS required on
# the control and the data connections, every command logged.
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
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

    class Handler(TLS_FTPHandler):
        dtp_handler = DataHandler

    Handler.certfile = args.cert
    Handler.keyfile = args.key
    Handler.tls_control_required = True
    Handler.tls_data_required = True
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
