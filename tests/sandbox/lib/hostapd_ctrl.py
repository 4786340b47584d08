#!/usr/bin/python3 -S
"""hostapd's control sockets in the sandbox: one Unix datagram socket per
interface named in fix/hostapd/interfaces, at /var/run/hostapd/<ifname>.
A request is the command text of one datagram; the reply goes back to the
sender's address as one datagram, as hostapd does:

- "WPS_GET_STATUS": the text the hostapd_cli stand-in prints for
  "hostapd_cli -i <ifname> wps_get_status" (fix/out/hostapd_cli.-i.<ifname>.
  wps_get_status and its shorter keys), read at each request;
- "PING": "PONG\\n"; anything else: "UNKNOWN COMMAND\\n".

Requests are not calls of a program, so they stay out of calls.log; each one
is appended to hostapd_ctrl.log as "<ifname> <request>". An empty interface
list serves nothing (the router without control sockets)."""
import os
import select
import socket
import sys

sys.path[:0] = [os.path.join(os.environ.get("RT_SANDBOX_STATE") or "/var/run/.sandbox", "lib"),
                os.path.dirname(os.path.realpath(__file__))]
import sblib  # noqa: E402

CTRL_DIR = "/var/run/hostapd"


def answer(ifname, request):
    if request == b"WPS_GET_STATUS":
        path = sblib.fixture_file("out", sblib.fixture_keys("hostapd_cli", ["-i", ifname, "wps_get_status"]))
        if not path:
            return b""
        with open(path, "rb") as f:
            return f.read()
    if request == b"PING":
        return b"PONG\n"
    return b"UNKNOWN COMMAND\n"


def main():
    try:
        with open(sblib.state_path("fix", "hostapd", "interfaces")) as f:
            names = [n.strip() for n in f if n.strip() and not n.startswith("#")]
    except OSError:
        names = []
    os.makedirs(CTRL_DIR, exist_ok=True)
    socks = {}
    for name in names:
        path = os.path.join(CTRL_DIR, name)
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        s.bind(path)
        socks[s] = name
    log = open(sblib.state_path("hostapd_ctrl.log"), "ab", buffering=0)
    # Ready: the sockets exist once this line is there.
    sys.stdout.write("hostapd_ctrl: serving %s\n" % (" ".join(names) or "nothing"))
    sys.stdout.flush()
    while socks:
        for s in select.select(list(socks), [], [])[0]:
            try:
                data, addr = s.recvfrom(4096)
            except OSError:
                continue
            ifname = socks[s]
            log.write(ifname.encode() + b" " + data + b"\n")
            if not addr:
                continue  # an unbound sender cannot be answered, as with hostapd
            try:
                s.sendto(answer(ifname, data), addr)
            except OSError:
                pass  # the client is gone
    select.select([], [], [])  # nothing to serve: stay, as hostapd would


if __name__ == "__main__":
    main()
