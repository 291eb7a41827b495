#!/usr/bin/env python3
"""Serves a built page folder on 127.0.0.1 only, and prints its URL.

usage: serve_page.py FOLDER PORT    (port 0: any free port)
"""
import functools
import http.server
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def end_headers(self):
        # A rebuilt page is always the one loaded.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def make_server(folder, port):
    handler = functools.partial(PageHandler, directory=folder)
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.exit(__doc__.strip())
    try:
        server = make_server(sys.argv[1], int(sys.argv[2]))
    except OSError as error:
        sys.exit(f"serve_page: cannot listen on 127.0.0.1:{sys.argv[2]}: {error.strerror}")
    print(f"The intro is at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C ends the server)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
