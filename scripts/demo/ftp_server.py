"""The demo's FTP server on 127.0.0.1: one user whose home folder is the demo's FTP root.

Usage: ftp_server.py ROOT USER PORT
The password is read from the environment variable TAXSYNC_DEMO_PASSWORD. Prints the
listening port on one line once the server accepts connections, then serves until killed.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, os.environ["TAXSYNC_DEMO_PASSWORD"], root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.masquerade_address = "127.0.0.1"
    server = FTPServer(("127.0.0.1", port), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
