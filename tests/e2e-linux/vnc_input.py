# Real input for a Wayland session through wayvnc's virtual pointer and keyboard: a minimal VNC
# client (RFB 3.8, no authentication, as wayvnc runs without a configuration).
# https://github.com/rfbproto/rfbproto/blob/master/rfbproto.rst
import socket
import struct
import time


class VncInput:
    def __init__(self, port, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self._read(12)
        self.socket.sendall(b"RFB 003.008\n")
        count = self._read(1)[0]
        if 1 not in self._read(count):
            raise RuntimeError("the VNC server asks for authentication")
        self.socket.sendall(bytes([1]))
        if struct.unpack(">I", self._read(4))[0] != 0:
            raise RuntimeError("the VNC server refused the connection")
        self.socket.sendall(bytes([1]))  # shared
        head = self._read(24)
        self._read(struct.unpack(">I", head[20:24])[0])

    def _read(self, size):
        data = b""
        while len(data) < size:
            part = self.socket.recv(size - len(data))
            if not part:
                raise RuntimeError("the VNC server closed the connection")
            data += part
        return data

    def click(self, x, y):
        for buttons in (0, 1, 0):
            self.socket.sendall(struct.pack(">BBHH", 5, buttons, x, y))
            time.sleep(0.1)

    def key(self, keysym):
        for down in (1, 0):
            self.socket.sendall(struct.pack(">BBxxI", 4, down, keysym))
            time.sleep(0.05)

    def close(self):
        self.socket.close()
