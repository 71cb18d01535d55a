#!/usr/bin/env python3
"""Holds Unix socket names the way a program that is not the tool could, until it is killed.

    name_holder.py MODE [--lock FILE]... NAME...

NAME is a socket path, or @name for a name in the abstract namespace. MODE:
  bind     bound, never listening (a connect is refused)
  listen   listening with its queue full and never accepting (a blocking connect waits forever)
  silent   accepting every caller and never saying anything
  ending   accepting every caller, reading its request, answering that it is ending, and never
           ending
--lock takes an exclusive flock on FILE (created if missing, open to all) and holds it.
Prints "holding" once everything is held.
"""
import fcntl
import os
import select
import socket
import sys


def address(name):
    return "\0" + name[1:] if name.startswith("@") else name


def main():
    args = sys.argv[1:]
    mode = args.pop(0)
    locks = []
    while args[:1] == ["--lock"]:
        lock = os.open(args[1], os.O_RDWR | os.O_CREAT, 0o666)
        os.fchmod(lock, 0o666)
        fcntl.flock(lock, fcntl.LOCK_EX)
        locks.append(lock)
        args = args[2:]
    servers = []
    fillers = []
    for name in args:
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        if not name.startswith("@") and os.path.lexists(name):
            os.unlink(name)  # left by a holder killed before
        server.bind(address(name))
        if not name.startswith("@"):
            os.chmod(name, 0o777)
        if mode != "bind":
            server.listen(0)
        if mode == "listen":
            # Fill the queue: a further connect finds no room.
            for _ in range(4):
                filler = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                filler.setblocking(False)
                try:
                    filler.connect(address(name))
                except (BlockingIOError, OSError):
                    pass
                fillers.append(filler)
        servers.append(server)
    print("holding", flush=True)
    callers = []
    while True:
        if mode in ("bind", "listen"):
            select.select([], [], [])
        ready, _, _ = select.select(servers + callers, [], [])
        for sock in ready:
            if sock in servers:
                callers.append(sock.accept()[0])
            elif mode == "ending":
                if sock.recv(1):
                    sock.send(b"E")
                else:
                    callers.remove(sock)
            elif not sock.recv(1):
                callers.remove(sock)


if __name__ == "__main__":
    main()
