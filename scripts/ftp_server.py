"""A loopback FTP server for the tests and the demo: one user, one home folder, passive ports
on 127.0.0.1.

Usage: ftp_server.py ROOT USER [PORT]
The password is read from the environment variable FTP_SERVER_PASSWORD. Without PORT a free
port is taken. Prints the listening port on one line once the server accepts connections,
then serves until killed.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user = sys.argv[1], sys.argv[2]
    port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, os.environ["FTP_SERVER_PASSWORD"], root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.masquerade_address = "127.0.0.1"
    handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", port), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
