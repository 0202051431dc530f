#!/usr/bin/python3
"""FTP server on the loopback interface for the tests.

    ftp_server.py HOME USER PASSWORD [--no-mlsd] [--commands FILE]

Serves HOME to USER (all rights), names in CP932 as the store PCs send
them. Listens on a free port and prints "PORT <n>" once it accepts
connections. --no-mlsd makes it a server without MLSD (LIST only);
--commands appends every command it receives (the verb only) to FILE.

The server ends by itself when its standard input closes (the test that
started it has ended, also by a crash or a kill) and after --lifetime
seconds (300 unless given), so that no test can leave it running.
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Cp932FS(AbstractedFS):
    """Listings with the names in CP932."""

    def format_list(self, basedir, listing, ignore_err=True):
        for line in super().format_list(basedir, listing, ignore_err):
            yield line.decode("utf8", "replace").encode("cp932", "replace")

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        for line in super().format_mlsx(basedir, listing, perms, facts, ignore_err):
            yield line.decode("utf8", "replace").encode("cp932", "replace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("home")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--commands")
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()

    def end_with_parent():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=end_with_parent, daemon=True).start()
    lifetime = threading.Timer(args.lifetime, os._exit, (3,))
    lifetime.daemon = True
    lifetime.start()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")

    class Handler(FTPHandler):
        abstracted_fs = Cp932FS

        def decode(self, data):
            return data.decode("cp932", self.unicode_errors)

        def push(self, s):
            super(FTPHandler, self).push(s.encode("cp932", "replace"))

        def pre_process_command(self, line, cmd, arg):
            if args.commands:
                with open(args.commands, "a") as log:
                    log.write(cmd + "\n")
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.auth_failed_timeout = 0.1
    if args.no_mlsd:
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "MLSD"}

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
