# A Wayland connection watched from the middle: the program connects to a socket of this proxy,
# which forwards every message to the compositor and back unchanged, reads what the program asks
# for (its xdg_wm_base, its top-level windows, their window geometry, buffer scale and buffer
# sizes), and can speak as the compositor to it: send the xdg_wm_base ping that compositors use
# to find clients that hang, and the xdg_toplevel close request of a close button.
# The wire format: https://wayland.freedesktop.org/docs/html/ch04.html#sect-Protocol-Wire-Format
import array
import os
import select
import socket
import struct
import threading
import time

HEADER = struct.Struct("<II")

# Request opcodes, in the order of the protocol files (wayland.xml, xdg-shell.xml).
DISPLAY_GET_REGISTRY = 1
REGISTRY_BIND = 0
SHM_CREATE_POOL = 0
SHM_POOL_CREATE_BUFFER = 0
SURFACE_ATTACH = 1
SURFACE_SET_BUFFER_SCALE = 8
WM_BASE_GET_XDG_SURFACE = 2
WM_BASE_PONG = 3
XDG_SURFACE_GET_TOPLEVEL = 1
XDG_SURFACE_SET_WINDOW_GEOMETRY = 3
# Event opcodes.
DISPLAY_DELETE_ID = 1
WM_BASE_PING = 0
TOPLEVEL_CLOSE = 1

# Serials of the proxy's own pings, far from those a compositor counts up from 0; their pongs
# are taken out of the stream, since the compositor never sent those pings.
OWN_SERIAL_BASE = 0x7F000000


def _string_at(data, offset):
    """A protocol string argument at `offset`: its text and the offset after it."""
    (length,) = struct.unpack_from("<I", data, offset)
    text = data[offset + 4:offset + 4 + max(length - 1, 0)].decode(errors="replace")
    return text, offset + 4 + ((length + 3) & ~3)


class Toplevel:
    def __init__(self, surface):
        self.surface = surface      # the wl_surface id
        self.geometry = None        # (x, y, width, height) in logical pixels, the last set


class _Connection:
    """One client connection and its mirror to the compositor."""

    def __init__(self, proxy, client, server):
        self.proxy = proxy
        self.client = client
        self.server = server
        self.from_client = b""
        self.from_server = b""
        self.lock = threading.Lock()
        self.pending_events = []  # what the proxy sends as the compositor, at a message boundary
        self.registries = set()
        self.interfaces = {}      # object id -> interface name, for the objects of interest
        self.xdg_surfaces = {}    # xdg_surface id -> wl_surface id
        self.toplevels = {}       # xdg_toplevel id -> Toplevel, in creation order
        self.buffer_scale = {}    # wl_surface id -> scale
        self.buffers = {}         # wl_buffer id -> (width, height)
        self.attached = {}        # wl_surface id -> (width, height) of its last buffer
        self.pongs = set()
        self.wm_base = None

    # Client to compositor: every request is read, all but the proxy's own pongs forwarded.
    def client_message(self, message):
        sender, word = HEADER.unpack_from(message)
        opcode = word & 0xFFFF
        kind = self.interfaces.get(sender)
        args = message[8:]
        if sender == 1 and opcode == DISPLAY_GET_REGISTRY:
            self.registries.add(struct.unpack_from("<I", args)[0])
        elif sender in self.registries and opcode == REGISTRY_BIND:
            interface, offset = _string_at(args, 4)
            _, new_id = struct.unpack_from("<II", args, offset)
            self.interfaces[new_id] = interface
            if interface == "xdg_wm_base":
                self.wm_base = new_id
        elif kind == "wl_shm" and opcode == SHM_CREATE_POOL:
            self.interfaces[struct.unpack_from("<I", args)[0]] = "wl_shm_pool"
        elif kind == "wl_shm_pool" and opcode == SHM_POOL_CREATE_BUFFER:
            new_id, _, width, height = struct.unpack_from("<Iiii", args)
            self.buffers[new_id] = (width, height)
        elif kind == "wl_compositor" and opcode == 0:  # create_surface
            self.interfaces[struct.unpack_from("<I", args)[0]] = "wl_surface"
        elif kind == "wl_surface" and opcode == SURFACE_ATTACH:
            (buffer,) = struct.unpack_from("<I", args)
            if buffer in self.buffers:
                self.attached[sender] = self.buffers[buffer]
        elif kind == "wl_surface" and opcode == SURFACE_SET_BUFFER_SCALE:
            self.buffer_scale[sender] = struct.unpack_from("<i", args)[0]
        elif kind == "xdg_wm_base" and opcode == WM_BASE_GET_XDG_SURFACE:
            new_id, surface = struct.unpack_from("<II", args)
            self.interfaces[new_id] = "xdg_surface"
            self.xdg_surfaces[new_id] = surface
        elif kind == "xdg_wm_base" and opcode == WM_BASE_PONG:
            (serial,) = struct.unpack_from("<I", args)
            if serial >= OWN_SERIAL_BASE:
                with self.proxy.changed:
                    self.pongs.add(serial)
                    self.proxy.changed.notify_all()
                return None
        elif kind == "xdg_surface" and opcode == XDG_SURFACE_GET_TOPLEVEL:
            (new_id,) = struct.unpack_from("<I", args)
            self.interfaces[new_id] = "xdg_toplevel"
            self.toplevels[new_id] = Toplevel(self.xdg_surfaces.get(sender))
        elif kind == "xdg_surface" and opcode == XDG_SURFACE_SET_WINDOW_GEOMETRY:
            for toplevel in self.toplevels.values():
                if toplevel.surface == self.xdg_surfaces.get(sender):
                    toplevel.geometry = struct.unpack_from("<iiii", args)
        return message

    # Compositor to client: passed on as they are; an id the compositor frees may be reused for
    # an object of another kind, so what the proxy knew of it goes.
    def server_message(self, message):
        sender, word = HEADER.unpack_from(message)
        if sender == 1 and word & 0xFFFF == DISPLAY_DELETE_ID:
            (gone,) = struct.unpack_from("<I", message, 8)
            self.interfaces.pop(gone, None)
        return message

    def pump(self):
        """Moves bytes and descriptors both ways until either side hangs up."""
        sockets = [self.client, self.server]
        while not self.proxy.stopping:
            readable, _, _ = select.select(sockets, [], [], 0.02)
            for source in readable:
                target = self.server if source is self.client else self.client
                fds = array.array("i")
                try:
                    data, ancillary, _, _ = source.recvmsg(
                        65536, socket.CMSG_SPACE(28 * fds.itemsize))
                except OSError:
                    return
                if not data:
                    return
                for level, kind, payload in ancillary:
                    if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                        fds.frombytes(payload[:len(payload) - len(payload) % fds.itemsize])
                if source is self.client:
                    self.from_client += data
                    out = b"".join(self._messages("from_client", self.client_message))
                else:
                    self.from_server += data
                    out = b"".join(self._messages("from_server", self.server_message))
                self._send(target, out, fds)
            # Events of the proxy's own: only whole messages of the compositor have been passed
            # on, so these go in between two of them, never inside one.
            with self.lock:
                events, self.pending_events = self.pending_events, []
            if events:
                self._send(self.client, b"".join(events), array.array("i"))

    def _messages(self, field, handle):
        """The whole messages buffered in `field`, through `handle` (None drops one)."""
        data = getattr(self, field)
        offset = 0
        while len(data) - offset >= 8:
            _, word = HEADER.unpack_from(data, offset)
            size = word >> 16
            if size < 8 or len(data) - offset < size:
                break
            with self.proxy.changed:
                out = handle(data[offset:offset + size])
            if out is not None:
                yield out
            offset += size
        setattr(self, field, data[offset:])

    @staticmethod
    def _send(target, data, fds):
        if not data and not fds:
            return
        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, fds)] if fds else []
        target.sendmsg([data], ancillary)
        for fd in fds:
            os.close(fd)

    def queue_event(self, sender, opcode, args=b""):
        with self.lock:
            self.pending_events.append(HEADER.pack(sender, ((8 + len(args)) << 16) | opcode) + args)


class WaylandProxy:
    """Listens on `listen_name` in XDG_RUNTIME_DIR and mirrors each client to `upstream_name`."""

    def __init__(self, upstream_name, listen_name):
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.upstream = os.path.join(runtime, upstream_name)
        self.path = os.path.join(runtime, listen_name)
        self.name = listen_name
        self.stopping = False
        self.changed = threading.Condition()
        self.connections = []
        self.serial = OWN_SERIAL_BASE
        if os.path.exists(self.path):
            os.unlink(self.path)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(8)
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while not self.stopping:
            readable, _, _ = select.select([self.listener], [], [], 0.05)
            if not readable:
                continue
            client, _ = self.listener.accept()
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.upstream)
            connection = _Connection(self, client, server)
            with self.changed:
                self.connections.append(connection)
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    @staticmethod
    def _serve(connection):
        try:
            connection.pump()
        finally:
            connection.client.close()
            connection.server.close()

    def close(self):
        self.stopping = True
        self.thread.join(timeout=2)
        self.listener.close()
        if os.path.exists(self.path):
            os.unlink(self.path)

    def _window_connection(self):
        """The connection that made a top-level window (GTK opens one to the compositor)."""
        with self.changed:
            for connection in self.connections:
                if connection.toplevels and connection.wm_base is not None:
                    return connection
        return None

    def main_window(self):
        """The program's first top-level window, its main window: (geometry, buffer scale,
        buffer size), or None before it has one."""
        connection = self._window_connection()
        if connection is None:
            return None
        with self.changed:
            toplevel = next(iter(connection.toplevels.values()))
            return (toplevel.geometry, connection.buffer_scale.get(toplevel.surface, 1),
                    connection.attached.get(toplevel.surface))

    def newest_window(self):
        """The geometry of the program's newest top-level window (a dialog while one is up)."""
        connection = self._window_connection()
        if connection is None:
            return None
        with self.changed:
            return list(connection.toplevels.values())[-1].geometry

    def ping(self, timeout):
        """Sends xdg_wm_base.ping as a compositor does and waits for the pong; whether it came
        within `timeout` seconds."""
        connection = self._window_connection()
        if connection is None:
            return False
        with self.changed:
            self.serial += 1
            serial = self.serial
        connection.queue_event(connection.wm_base, WM_BASE_PING, struct.pack("<I", serial))
        deadline = time.monotonic() + timeout
        with self.changed:
            while serial not in connection.pongs:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.changed.wait(left)
        return True

    def close_main_window(self):
        """The compositor's close request for the main window (xdg_toplevel.close), as its
        close button or a keyboard shortcut of the desktop sends it."""
        connection = self._window_connection()
        if connection is None:
            return False
        with self.changed:
            toplevel = next(iter(connection.toplevels))
        connection.queue_event(toplevel, TOPLEVEL_CLOSE)
        return True
