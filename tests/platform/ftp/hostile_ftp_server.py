#!/usr/bin/python3
"""A hostile FTP server on the loopback interface for the tests.

    hostile_ftp_server.py MODE [--lifetime SECONDS]

Accepts any login, passive mode only (EPSV, PASV). MODE:

  listing  every listing (MLSD, LIST) is 128 MiB of lines, made as they are
           sent; when its data connection ends the server prints "SENT <n>",
           the bytes the client took;
  reply    the greeting is a multi-line reply of 1 MiB before its last line;
  short    every file is announced as 1,000,000 bytes (SIZE and the 150
           reply's "(1000000 bytes)") but its data connection closes after
           1,000 bytes, and the transfer is reported complete (226).
  nosize   SIZE is always refused (550), as by a server with no size to
           give; RETR sends "whole.bin" whole (1,000 bytes, announced so in
           the 150 reply), "short.bin" as in the mode short, and refuses
           any other name (550).

Listens on a free port and prints "PORT <n>" once it accepts connections.
Ends when its standard input closes (the test that started it has ended) and
after --lifetime seconds (60 unless given).
"""
import argparse
import os
import socket
import socketserver
import sys
import threading

MiB = 1 << 20
LISTING_BYTES = 128 * MiB
GREETING_BYTES = MiB
ANNOUNCED = 1_000_000
SENT_BEFORE_CLOSE = 1_000


def listing_chunks():
    line = b"type=file;size=1; " + b"n" * 1000 + b"\r\n"
    chunk = line * (MiB // len(line))
    sent = 0
    while sent < LISTING_BYTES:
        yield chunk
        sent += len(chunk)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["listing", "reply", "short", "nosize"])
    parser.add_argument("--lifetime", type=float, default=60.0)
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

    class Handler(socketserver.StreamRequestHandler):
        def reply(self, text):
            self.wfile.write(text.encode() + b"\r\n")

        def data_connection(self):
            if self.passive is None:
                self.reply("425 Use EPSV first.")
                return None
            self.passive.settimeout(10)
            try:
                conn, _ = self.passive.accept()
            finally:
                self.passive.close()
                self.passive = None
            return conn

        def send_listing(self):
            self.reply("150 Here comes the listing.")
            conn = self.data_connection()
            if conn is None:
                return
            sent = 0
            try:
                for chunk in listing_chunks():
                    conn.sendall(chunk)
                    sent += len(chunk)
            except OSError:
                pass
            finally:
                conn.close()
            print("SENT %d" % sent, flush=True)
            self.reply("226 Listing sent.")

        def send_short_file(self, announced=ANNOUNCED):
            self.reply("150 Opening BINARY mode data connection (%d bytes)." % announced)
            conn = self.data_connection()
            if conn is None:
                return
            try:
                conn.sendall(b"x" * SENT_BEFORE_CLOSE)
            finally:
                conn.close()
            self.reply("226 Transfer complete.")

        def handle(self):
            self.passive = None
            if args.mode == "reply":
                line = b"220-" + b"g" * 1000 + b"\r\n"
                chunk = line * (MiB // len(line))
                for _ in range(GREETING_BYTES // len(chunk)):
                    self.wfile.write(chunk)
            self.reply("220 hostile server ready")
            for raw in self.rfile:
                words = raw.decode("latin-1").strip().split(" ", 1)
                verb = words[0].upper()
                if verb == "USER":
                    self.reply("331 Password please.")
                elif verb == "PASS":
                    self.reply("230 Logged in.")
                elif verb == "PWD":
                    self.reply('257 "/" is the current directory.')
                elif verb == "TYPE":
                    self.reply("200 Type set.")
                elif verb in ("EPSV", "PASV"):
                    self.passive = socket.create_server(("127.0.0.1", 0))
                    port = self.passive.getsockname()[1]
                    if verb == "EPSV":
                        self.reply("229 Entering Extended Passive Mode (|||%d|)." % port)
                    else:
                        self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port >> 8, port & 255))
                elif verb == "SIZE" and args.mode == "short":
                    self.reply("213 %d" % ANNOUNCED)
                elif verb in ("MLSD", "LIST") and args.mode == "listing":
                    self.send_listing()
                elif verb == "RETR" and args.mode == "short":
                    self.send_short_file()
                elif verb == "SIZE" and args.mode == "nosize":
                    self.reply("550 Could not get file size.")
                elif verb == "RETR" and args.mode == "nosize":
                    name = words[1].rsplit("/", 1)[-1] if len(words) > 1 else ""
                    if name == "whole.bin":
                        self.send_short_file(SENT_BEFORE_CLOSE)
                    elif name == "short.bin":
                        self.send_short_file()
                    else:
                        self.reply("550 No such file.")
                elif verb == "QUIT":
                    self.reply("221 Goodbye.")
                    return
                else:
                    self.reply("502 Not implemented.")

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # the client went away: nothing to report

    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
