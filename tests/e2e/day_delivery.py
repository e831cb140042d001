"""The delivery half of the restaurant day, driven in the real program.

Each step works through the window as a user does, takes screenshots, and then reads what the
sandbox's cloud holds over its HTTP API, so a step passes only when the write really arrived.
The functions take the driver's `Run` object and reuse its helpers.
"""

import ctypes
import math
import subprocess

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from e2e_program import Failure, confirmation_of, log, press, screen_region, set_text, showing, wait_for, walk  # noqa: E402

# The new customer of the day: not in the sandbox's seed.
NEW_CUSTOMER = "Deniz Arslan"
NEW_PHONE = "0532 418 27 61"
# A building the address catalogue lists without a point, so the entrance must be pinned.
NEW_ADDRESS = [("İl", "İstanbul"), ("İlçe", "Kadıköy"), ("Mahalle", "Caferağa"),
               ("Cadde / Sokak", "General Asım Gündüz Caddesi"), ("Bina No", "22")]
# The catalogue's point of that street: the pin dialog opens there at zoom 17.
STREET_POINT = (40.9872, 29.0268)
PIN_ZOOM = 17
# Where the pin goes, in pixels from the map's centre (east and south of the street's point).
PIN_OFFSET = (90, 60)


# ---------------------------------------------------------------------------------------------
# Small helpers


def extents(node):
    box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


class XTest:
    """Real mouse and keyboard input made by the X server's test extension. (The accessibility
    registry may run without this display, so its generated events go nowhere; and a popup
    menu is not on the accessibility bus, so it is worked with the keyboard.)"""

    def __init__(self, display):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for function in (self.xlib.XFlush, self.xlib.XCloseDisplay):
            function.argtypes = [ctypes.c_void_p]
        self.xlib.XStringToKeysym.restype = ctypes.c_ulong
        self.xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.connection = self.xlib.XOpenDisplay(display.encode())
        if not self.connection:
            raise Failure("cannot open the display " + display)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.xlib.XFlush(self.connection)
        self.xlib.XCloseDisplay(self.connection)

    def click(self, x, y):
        self.xtest.XTestFakeMotionEvent(self.connection, -1, int(x), int(y), 0)
        self.xtest.XTestFakeButtonEvent(self.connection, 1, 1, 30)
        self.xtest.XTestFakeButtonEvent(self.connection, 1, 0, 60)
        self.xlib.XFlush(self.connection)

    def key(self, name):
        code = self.xlib.XKeysymToKeycode(self.connection, self.xlib.XStringToKeysym(name.encode()))
        if not code:
            raise Failure("the display has no key " + name)
        self.xtest.XTestFakeKeyEvent(self.connection, code, 1, 0)
        self.xtest.XTestFakeKeyEvent(self.connection, code, 0, 30)
        self.xlib.XFlush(self.connection)


def click_at(display, x, y):
    with XTest(display) as x11:
        x11.click(x, y)


def popup_beside(display, x, y, width, height):
    """The place (x, y, width, height) of a window of the screen mapped against the control at
    (x, y, width, height), as a popup menu opened from it is: right under it or right above it,
    overlapping it sideways (the menu keeps inside the program's window, so it may be flush with
    the control's right edge); None without one. The popup is not on the accessibility bus."""
    listing = subprocess.run(["xwininfo", "-root", "-children", "-display", display], capture_output=True, text=True, timeout=10)
    for line in listing.stdout.splitlines():
        # "     0x2a00012 (has no name): ()  180x202+1134+201  +1134+201"
        parts = line.split()
        if len(parts) < 2 or not parts[0].startswith("0x"):
            continue
        geometry = parts[-2]
        try:
            size, left, top = geometry.replace("+", " ").replace("-", " -").split()[:3]
            popup_width, popup_height = (int(v) for v in size.split("x"))
            left, top = int(left), int(top)
        except ValueError:
            continue
        beside = abs(top - (y + height)) <= 4 or abs(top + popup_height - y) <= 4
        overlaps = left < x + width and left + popup_width > x
        if beside and overlaps and popup_width < 1000:
            state = subprocess.run(["xwininfo", "-id", parts[0], "-display", display], capture_output=True, text=True, timeout=10)
            if "IsViewable" in state.stdout:
                return left, top, popup_width, popup_height
    return None


def project(latitude, longitude, zoom):
    """Web-Mercator world pixels at a zoom, 256 pixels a tile (as the program's map camera)."""
    world = 256 * 2 ** zoom
    x = (longitude + 180) / 360 * world
    sin = math.sin(math.radians(latitude))
    y = (0.5 - math.log((1 + sin) / (1 - sin)) / (4 * math.pi)) * world
    return x, y


def unproject(x, y, zoom):
    world = 256 * 2 ** zoom
    longitude = x / world * 360 - 180
    latitude = math.degrees(math.atan(math.sinh(math.pi * (1 - 2 * y / world))))
    return latitude, longitude


def restaurant_id(run, token):
    return run.sandbox_call("GET", "/restaurants", token=token)["data"][0]["id"]


def items_of(answer):
    data = answer["data"]
    return data["items"] if isinstance(data, dict) else data


def open_manual_order(run):
    """Opens the phone order page from the delivery side's courier call button."""
    w = run.window
    for _ in range(3):
        # A new order can rebuild the top bar between finding the button and its click.
        opener = wait_for("the courier call button", lambda: w.button("Kurye çağır") or w.button("Kurye Çağır"), timeout=20)
        press(opener)
        try:
            return w.wait_field("Müşteri Ara", timeout=8)
        except Failure:
            continue
    return w.wait_field("Müşteri Ara")


def dialog_button(run, title, name):
    """The button `name` of the dialog that shows `title` (the page behind may have one too)."""
    w = run.window

    def found():
        try:
            heading = w.by_name(title)
            node = heading
            while node is not None:
                for child, _ in walk(node):
                    if child.get_role_name() == "push button" and child.get_name() == name and showing(child):
                        return child
                node = node.get_parent()
        except Exception:
            return None
        return None

    return wait_for("the button %r of %r" % (name, title), found, timeout=20)


# ---------------------------------------------------------------------------------------------
# A phone order for a new customer, with a new address pinned on the map


def choose_address(run):
    w = run.window
    for caption, value in NEW_ADDRESS:
        # The selector of a level opens once the level above it is chosen.
        def selector():
            node = w.by_name(caption, "push button")
            try:
                return node if node is not None and node.get_state_set().contains(Atspi.StateType.ENABLED) else None
            except Exception:
                return None

        press(wait_for("the address selector " + repr(caption), selector, timeout=20))
        option = wait_for("the address option " + repr(value), lambda: w.by_name(value, "push button"), timeout=20)
        press(option)
        wait_for("the choice of " + repr(value), lambda: w.by_name(caption + " Seçin") is None, timeout=20)


def pin_on_map(run):
    """Opens the pin dialog (at the street's point, zoom 17), waits for the map's tiles, and taps
    east-south of the street's point. Answers the point the tap stands for."""
    w = run.window
    press(wait_for("the map button of the address", lambda: w.button("Haritada düzelt") or w.button("Haritada işaretle"), timeout=20))
    map_node = wait_for("the map of the pin dialog", lambda: w.by_name("Harita"), timeout=20)
    wait_for("the dialog's title", lambda: w.by_name("Binanın Girişini İşaretleyin") or w.by_name("Teslimat Noktasını İşaretleyin"))
    x, y, width, height = extents(map_node)
    if width < 200 or height < 150:
        raise Failure("the map is only %dx%d pixels" % (width, height))

    def drawn():
        # Tiles drawn from the sandbox's map give land, water, parks and streets: many colours.
        # A map without tiles is one flat background.
        pixels = screen_region(run.display, x + 20, y + 20, width - 40, height - 40)
        colours = len(set(pixels))
        return colours if colours >= 12 else None

    colours = wait_for("the map's tiles from the sandbox", drawn, timeout=30)
    run.shot("map", gallery="map")
    log("the map shows %d colours" % colours)

    centre_x, centre_y = x + width / 2, y + height / 2
    tap_x, tap_y = centre_x + PIN_OFFSET[0], centre_y + PIN_OFFSET[1]
    before = screen_region(run.display, int(tap_x) - 12, int(tap_y) - 40, 24, 44)
    click_at(run.display, tap_x, tap_y)
    wait_for("the pin to be set", lambda: w.by_name("Nokta seçildi."), timeout=10)
    # The marker stands on the tapped point: the pixels above it change.
    wait_for("the marker to move to the tap",
             lambda: screen_region(run.display, int(tap_x) - 12, int(tap_y) - 40, 24, 44) != before, timeout=10)
    world_x, world_y = project(STREET_POINT[0], STREET_POINT[1], PIN_ZOOM)
    expected = unproject(world_x + (tap_x - centre_x), world_y + (tap_y - centre_y), PIN_ZOOM)
    run.shot("map-pinned")
    press(wait_for("the pin's confirm button", lambda: w.button("Bu noktayı kullan"), timeout=10))
    wait_for("the pin dialog to close", lambda: w.by_name("Harita") is None, timeout=20)
    wait_for("the address to show its pin", lambda: w.by_name("Konum haritada işaretlendi."), timeout=20)
    return expected


def new_customer_order(run, token, known):
    """A phone order for a customer the restaurant has never served, at a building the address
    catalogue has no point for: the entrance is pinned on the map. The cloud must then hold the
    customer, the address with the pin's coordinates, and the order."""
    w = run.window
    restaurant = restaurant_id(run, token)
    before = items_of(run.sandbox_call("GET", "/restaurants/%s/customers?limit=200" % restaurant, token=token))
    if any(customer.get("phone") == NEW_PHONE for customer in before):
        raise Failure("the sandbox already knows the new customer's phone")

    open_manual_order(run)
    set_text(w.wait_field("Ad Soyad"), NEW_CUSTOMER)
    set_text(w.wait_field("Telefon"), NEW_PHONE)
    choose_address(run)
    # The catalogue has the street's point only: the address stands at the street's middle
    # until the entrance is pinned.
    wait_for("the request for a pin", lambda: w.by_name("Konum sokağın ortası. Girişi haritada işaretleyin."), timeout=20)
    run.shot("new-customer-address")
    expected = pin_on_map(run)
    set_text(w.wait_field("Sipariş Tutarı (TL)"), "312,75")
    run.shot("new-customer-filled")
    press(w.wait_button("Talebi gönder"))

    press(wait_for("the confirmation", lambda: confirmation_of(w, "Talebi gönder"), timeout=20))

    def customer():
        for row in items_of(run.sandbox_call("GET", "/restaurants/%s/customers?limit=200" % restaurant, token=token)):
            if row.get("phone") == NEW_PHONE:
                return row
        return None

    saved = wait_for("the new customer at the sandbox", customer, timeout=30)
    if saved.get("fullName") != NEW_CUSTOMER:
        raise Failure("the new customer is saved as %r" % saved.get("fullName"))
    addresses = saved.get("addresses") or []
    if len(addresses) != 1:
        raise Failure("the new customer has %d addresses, not 1" % len(addresses))
    address = addresses[0]
    components = address.get("components") or {}
    wanted = {"province": "İstanbul", "district": "Kadıköy", "neighborhood": "Caferağa",
              "street": "General Asım Gündüz Caddesi", "buildingNumber": "22"}
    for key, value in wanted.items():
        if components.get(key) != value:
            raise Failure("the saved address has %s %r, not %r" % (key, components.get(key), value))
    point = address.get("point") or {}
    latitude, longitude = point.get("latitude"), point.get("longitude")
    if latitude is None or longitude is None:
        raise Failure("the saved address has no point")
    # Five pixels at zoom 17 are about five metres.
    tolerance = 5 * 360 / (256 * 2 ** PIN_ZOOM)
    if abs(latitude - expected[0]) > tolerance or abs(longitude - expected[1]) > tolerance:
        raise Failure("the saved point is (%.6f, %.6f), the pin was set at (%.6f, %.6f)"
                      % (latitude, longitude, expected[0], expected[1]))
    if address.get("pinSource") != "MANUAL":
        raise Failure("the pinned address is saved with pin source %r" % address.get("pinSource"))

    def order():
        for row in run.active_orders(token):
            if row.get("source") == "MANUAL" and row.get("customerId") == saved["id"]:
                return row
        return None

    placed = wait_for("the new customer's order at the sandbox", order, timeout=30)
    if placed.get("orderAmountKurus") != 31275:
        raise Failure("the new customer's order carries %r kuruş, not 31275" % placed.get("orderAmountKurus"))
    dropoff = (placed.get("dropoff") or {}).get("point") or {}
    if (dropoff.get("latitude"), dropoff.get("longitude")) != (latitude, longitude):
        raise Failure("the order goes to %r, the address is at %r" % (dropoff, point))
    label = "#" + placed["displayCode"]
    wait_for("the board to show the new customer's order " + label, lambda: w.by_name(label), timeout=30)
    run.check_alive()
    run.shot("new-customer-on-board")
    log("phone order %s for the new customer %s, pinned at (%.6f, %.6f)" % (label, NEW_CUSTOMER, latitude, longitude))
    return placed


# ---------------------------------------------------------------------------------------------
# Pausing the marketplace stores, and opening them again


def marketplace_states(run, token):
    restaurant = restaurant_id(run, token)
    answer = run.sandbox_call("GET", "/integrations/restaurants/%s/marketplace-settings" % restaurant, token=token)["data"]
    return {row["connectionId"]: row for row in answer.get("connections", []) if row.get("ready")}


def pause_marketplaces(run, token):
    """On the marketplaces page, pauses every store for an hour with the all-stores controls;
    the cloud must hold the ready stores paused. Then opens them all again."""
    w = run.window
    for _ in range(3):
        # A new order can rebuild the shell's bars between finding the button and its click:
        # press again, as a user would, when the page did not open.
        press(wait_for("the marketplaces page's button", lambda: w.button("Pazaryerleri"), timeout=20))
        try:
            wait_for("the all-stores card", lambda: w.by_name("Tüm pazaryerleri"), timeout=8)
            break
        except Failure:
            continue
    wait_for("the all-stores card", lambda: w.by_name("Tüm pazaryerleri"), timeout=8)
    ready = marketplace_states(run, token)
    if not ready:
        raise Failure("the sandbox has no ready marketplace store")
    run.shot("marketplaces")

    def close_button():
        card = w.by_name("Tüm pazaryerleri")
        node = card
        while node is not None:
            for child, _ in walk(node):
                if child.get_role_name() == "push button" and child.get_name() == "Kapat" and showing(child):
                    return child
            node = node.get_parent()
        return None

    def confirmation():
        return w.by_name("Tüm mağazalar kapatılsın mı?")

    for attempt in range(3):
        button = wait_for("the all-stores close button", close_button, timeout=20)
        x, y, width, height = extents(button)
        press(button)
        # The menu opens as a window of its own under the button; its first item is the
        # one-hour pause.
        try:
            menu = wait_for("the close menu", lambda: popup_beside(run.display, x, y, width, height), timeout=8)
            # Drawn on the screen: its items' text, not one flat colour (a black box).
            wait_for("the close menu drawn on the screen", lambda: len(set(screen_region(run.display, *menu))) >= 3, timeout=5)
            if attempt == 0:
                run.shot("marketplaces-close-menu")
            with XTest(run.display) as x11:
                x11.key("Down")
                x11.key("Return")
            wait_for("the confirmation of the pause", confirmation, timeout=8)
            break
        except Failure as error:
            log("the close menu, attempt %d: %s" % (attempt + 1, error))
            with XTest(run.display) as x11:
                x11.key("Escape")
            continue
    wait_for("the confirmation of the pause", confirmation, timeout=8)
    run.shot("marketplaces-pause-confirm")
    press(dialog_button(run, "Tüm mağazalar kapatılsın mı?", "Kapat"))

    def paused():
        states = marketplace_states(run, token)
        return states if states and all((row.get("state") or {}).get("closedBy") == "PAUSE" for row in states.values()) else None

    states = wait_for("the sandbox to hold the stores paused", paused, timeout=20)
    wait_for("the page to report the run", lambda: w.find(lambda node: (node.get_name() or "").endswith(": güncellendi")), timeout=20)
    run.check_alive()
    run.shot("marketplaces-paused")
    log("paused %d marketplace stores: %s" % (len(states), ", ".join(sorted(row.get("label", "") for row in states.values()))))

    # Opening them again keeps the rest of the day as it was.
    opener = wait_for("the open-all button", lambda: w.button("Tümünü aç"), timeout=20)
    press(opener)

    def reopened():
        states = marketplace_states(run, token)
        return states if all((row.get("state") or {}).get("closedBy") in (None, "") for row in states.values()) else None

    wait_for("the sandbox to hold the stores open", reopened, timeout=20)
    wait_for("the open-all button to go", lambda: w.button("Tümünü aç") is None, timeout=20)
    run.check_alive()
    run.shot("marketplaces-open")
    log("the marketplace stores are open again")
