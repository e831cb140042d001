"""The salon half of a restaurant day, driven through the program's window.

Each step works the screens as a waiter or cashier does, saves a screenshot, then reads what the
sandbox holds (the hub's HTTP API with a paired device's token, or the cloud's with the owner's) to
check that the step really reached the restaurant's records, not only the screen.
"""

import csv
import glob
import json
import os
import shutil
import subprocess
import time
import urllib.error
import urllib.request

from e2e_program import Failure, log, press, set_text, showing, wait_for, walk

OPENING_FLOAT = 50000  # kuruş: 500,00 TL typed on the keypad


# ---------------------------------------------------------------------------------------------
# The sandbox, read over its own APIs


class Hub:
    """The hub's HTTP API as a paired device of its own sees it (a second till of the restaurant)."""

    DEVICE = "e2e-salon-reader"

    def __init__(self, run, token):
        self.run = run
        self.base = run.sandbox["hubAddress"] + "/hub/v1"
        self.restaurant = run.sandbox_call("GET", "/restaurants", token=token)["data"][0]["id"]
        hubs = run.sandbox_call("GET", "/pos/restaurants/%s/hubs" % self.restaurant, token=token)["data"]
        active = [hub["id"] for hub in hubs if hub.get("status") == "ACTIVE"]
        if not active:
            raise Failure("the sandbox lists no active hub")
        device = {"deviceId": self.DEVICE, "deviceName": "E2E-OKUYUCU", "platform": "windows"}
        ticket = run.sandbox_call("POST", "/pos/restaurants/%s/hubs/%s/pair-tickets" % (self.restaurant, active[0]), device,
                                  token=token)["data"]["ticket"]
        self.token = self.call("POST", "/pair", dict(device, pairTicket=ticket), paired=False)["deviceToken"]

    def call(self, method, path, body=None, paired=True):
        request = urllib.request.Request(self.base + path, method=method, data=None if body is None else json.dumps(body).encode())
        request.add_header("Content-Type", "application/json")
        if paired:
            request.add_header("Authorization", "Bearer " + self.token)
            request.add_header("X-Velmora-Device", self.DEVICE)
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                text = answer.read()
        except urllib.error.HTTPError as error:
            raise Failure("the hub refused %s %s: %s %s" % (method, path, error.code, error.read().decode(errors="replace")))
        return json.loads(text) if text else None

    def bootstrap(self):
        return self.call("GET", "/bootstrap")

    def business_date(self):
        return self.bootstrap()["openBusinessDate"]

    def open_checks(self):
        return self.bootstrap()["openChecks"]

    def shifts(self):
        return self.call("GET", "/shifts")

    def closed_check(self, token, check_id):
        """The check among the restaurant's closed ones (read from the cloud's point-of-sale copy), or None."""
        answer = self.run.sandbox_call("GET", "/pos/restaurants/%s/checks?status=CLOSED" % self.restaurant, token=token)["data"]
        for item in answer["items"]:
            if item["id"] == check_id:
                return item
        return None


# ---------------------------------------------------------------------------------------------
# Finding controls: the window redraws while it is walked, so a node may vanish mid-walk.


def nodes_named(run, name, role="push button"):
    found = []
    for node in run.window.nodes():
        try:
            if node.get_name() == name and (role is None or node.get_role_name() == role) and showing(node):
                found.append(node)
        except Exception:
            continue
    return found


def last_button(run, name):
    """The newest showing button of that caption: a sheet's own button is drawn after the page's."""
    found = nodes_named(run, name)
    return found[-1] if found else None


def name_starting(run, prefix, role=None):
    for node in run.window.nodes():
        try:
            if (node.get_name() or "").startswith(prefix) and (role is None or node.get_role_name() == role) and showing(node):
                return node
        except Exception:
            continue
    return None


def press_until(run, what, control, opened, attempts=3, timeout=8):
    """Presses a control until `opened` answers: a redraw can swallow a press, as a user would see."""
    for _ in range(attempts):
        press(wait_for(what, control))
        try:
            return wait_for(what + " to open", opened, timeout=timeout)
        except Failure:
            continue
    return wait_for(what + " to open", opened, timeout=timeout)


class Pointer:
    """The X server's test extension: a real mouse click where AT-SPI offers no action (the
    product tiles are drawn items of a list, which a user taps)."""

    def __init__(self, display):
        import ctypes
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure("cannot open the display %s for the pointer" % display)

    def click(self, node):
        from gi.repository import Atspi
        box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        if box.width <= 0 or box.height <= 0:
            raise Failure("%s is not on the screen" % node.get_name())
        self.xtst.XTestFakeMotionEvent(self.display, -1, box.x + box.width // 2, box.y + box.height // 2, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XFlush(self.display)


def type_amount(run, kurus, shown):
    """Types an amount on the money keypad, which takes kuruş digits from the right, until the
    keypad shows `shown`. A press the accessibility bus drops now and then is made good by
    clearing the keypad with Sil and typing again."""
    digits = str(kurus)
    for _attempt in range(3):
        for digit in digits:
            press(wait_for("the keypad's " + digit, lambda: last_button(run, digit), timeout=10))
            time.sleep(0.1)
        try:
            wait_for(shown + " on the keypad", lambda: run.window.by_name(shown), timeout=5)
            return
        except Failure:
            log("the keypad missed a press; typing %s again" % shown)
        for _ in range(len(digits) + 3):
            press(wait_for("the keypad's Sil", lambda: last_button(run, "Sil"), timeout=10))
            time.sleep(0.1)
    raise Failure("the keypad never showed " + shown)


def salon_page(run, caption, opened):
    """Opens a page of the salon side from the navigation, leaving a check screen with Geri first."""
    w = run.window
    if w.button(caption) is None and w.button("Geri") is not None:
        press(w.button("Geri"))
        try:
            wait_for("the navigation", lambda: w.button(caption), timeout=5)
        except Failure:
            pass
    if w.button(caption) is None:
        switch = wait_for("the salon side's switch",
                          lambda: w.find(lambda node: node.get_role_name() == "check box" and (node.get_name() or "").startswith("Salon")))
        press(switch)
    return press_until(run, "the page " + caption, lambda: w.button(caption), opened)


# ---------------------------------------------------------------------------------------------
# The steps


def open_shift(run, hub):
    """Kasa › Kasayı aç with an opening float of 500,00 TL."""
    salon_page(run, "Kasa", lambda: run.window.button("Kasayı aç") or name_starting(run, "Kasa açık"))
    if name_starting(run, "Kasa açık"):
        raise Failure("the cash shift was already open before the day began")
    press_until(run, "the open shift sheet", lambda: run.window.button("Kasayı aç"), lambda: run.window.by_name("Açılış nakdi"))
    type_amount(run, OPENING_FLOAT, "500,00 TL")
    run.shot("shift-open-sheet")
    press(wait_for("the sheet's Kasayı aç", lambda: last_button(run, "Kasayı aç")))
    wait_for("the open shift on the cash page", lambda: name_starting(run, "Kasa açık"), timeout=20)
    run.check_alive()
    run.shot("shift-opened")

    def held():
        return [s for s in hub.shifts() if s.get("status") == "OPEN"]

    shifts = wait_for("the hub to hold an open shift", held, timeout=20)
    if len(shifts) != 1 or shifts[0].get("openingCashKurus") != OPENING_FLOAT:
        raise Failure("the hub holds %s, not one open shift with %d kuruş" % (json.dumps(shifts), OPENING_FLOAT))
    log("cash shift open at the hub with %d kuruş" % OPENING_FLOAT)
    return shifts[0]


TABLE = "7"
KOFTE = "İzgara Köfte"
AYRAN = "Ayran"


def table_button(run, status=None):
    prefix = "Masa %s, " % TABLE
    node = name_starting(run, prefix, "push button")
    if node is None or (status and not node.get_name().startswith(prefix + status)):
        return None
    return node


def check_of_table(hub, table=TABLE):
    for check in hub.open_checks():
        if check.get("tableName") == table:
            return check
    return None


def choose_options(run):
    """The options sheet of the köfte: cooked medium (one of Pişirme is required), hot sauce."""
    w = run.window
    wait_for("the options sheet", lambda: w.by_name("Pişirme"), timeout=20)
    press(wait_for("the option Orta", lambda: w.by_name("Orta", "check box")))
    press(wait_for("the option Acı sos", lambda: w.by_name("Acı sos, +5,00 TL", "check box")))
    add = wait_for("the sheet's add button with the sauce priced in", lambda: w.button("Ekle · 325,00 TL"), timeout=10)
    run.shot("options-sheet")
    press(add)
    wait_for("the options sheet to close", lambda: w.by_name("Pişirme") is None, timeout=10)


def take_order(run, hub, pointer):
    """Masalar › Masa 7: an ayran from the quick sellers and a grilled köfte cooked medium with
    hot sauce (the options sheet), sent to the kitchen with Gönder."""
    w = run.window
    salon_page(run, "Masalar", lambda: table_button(run))
    wait_for("table %s to be free" % TABLE, lambda: table_button(run, "Boş"), timeout=20)
    run.shot("table-plan", gallery="table-plan")
    press_until(run, "table " + TABLE, lambda: table_button(run), lambda: w.button("Gönder (0)"))
    press(wait_for("the quick seller Ayran", lambda: w.button("Ayran, 35,00 TL")))
    wait_for("the ayran on the check", lambda: w.button("Gönder (1)"), timeout=20)
    pointer.click(wait_for("the köfte tile", lambda: w.by_name(KOFTE + ", 320,00 TL", "list item")))
    choose_options(run)
    wait_for("the köfte on the check", lambda: w.button("Gönder (2)"), timeout=20)
    run.shot("check-before-sending")
    press(w.button("Gönder (2)"))
    wait_for("the lines to be sent", lambda: w.button("Gönder (0)") and w.by_name("Sırada", "label"), timeout=20)
    run.check_alive()
    run.shot("check", gallery="check")

    def sent():
        check = check_of_table(hub)
        lines = check["lines"] if check else []
        if len(lines) == 2 and all(line.get("sendState") == "FIRED" for line in lines):
            return check
        return None

    check = wait_for("the hub to hold the sent lines of table " + TABLE, sent, timeout=20)
    kofte = [line for line in check["lines"] if line["name"] == KOFTE]
    options = sorted(option.get("name") for option in kofte[0]["options"]) if kofte else []
    if options != ["Acı sos", "Orta"]:
        raise Failure("the köfte reached the hub with the options %r, not Orta and Acı sos" % options)
    if check["totals"]["totalKurus"] != 36000:
        raise Failure("the hub prices the check at %r kuruş, not 36000" % check["totals"]["totalKurus"])
    log("check %s of table %s at the hub: %s, sent" % (check["number"], TABLE, ", ".join(line["name"] for line in check["lines"])))
    return check


def ticket_ready_button(run, title):
    """The Hepsi hazır button of the kitchen ticket headed `title` (the card bears its title)."""
    node = run.window.by_name(title)
    while node is not None:
        buttons = [child for child, _ in walk(node)
                   if child.get_role_name() == "push button" and child.get_name() == "Hepsi hazır" and showing(child)]
        if buttons:
            return buttons[0] if len(buttons) == 1 else None
        try:
            node = node.get_parent()
        except Exception:
            return None
    return None


def kitchen_ready(run, hub, waiter=None):
    """Mutfak: the kitchen display shows the table's tickets; the cook marks them ready, and the
    table plan marks the table as having ready dishes. With the waiter's program beside, its
    table's ticket is marked first and the waiter's program announces it."""
    import day_waiter
    w = run.window
    salon_page(run, "Mutfak", lambda: w.by_name("Masa %s · Salon" % TABLE))

    def ready_buttons():
        return nodes_named(run, "Hepsi hazır") or None

    wait_for("the tickets of table " + TABLE, ready_buttons, timeout=20)
    if waiter is not None:
        waiter_title = "Masa %s · %s" % (day_waiter.TABLE, waiter.check["areaName"])
        wait_for("the ticket of the waiter's table " + day_waiter.TABLE, lambda: ticket_ready_button(run, waiter_title), timeout=20)
    run.shot("kitchen", gallery="kitchen")
    if waiter is not None:
        def press_ready():
            if not day_waiter.ready_at_hub(hub):
                button = ticket_ready_button(run, waiter_title)
                if button is not None:
                    press(button)

        day_waiter.see_ready_toast(waiter, press_ready)
    def all_ready():
        check = check_of_table(hub)
        return check if check and all(line.get("kitchenStatus") == "READY" for line in check["lines"]) else None

    # One ticket per station: each press redraws the display, so each is pressed on its own.
    deadline = time.monotonic() + 30
    while not all_ready() and time.monotonic() < deadline:
        buttons = nodes_named(run, "Hepsi hazır")
        if buttons:
            press(buttons[0])
            try:
                wait_for("the ticket to leave", lambda: len(nodes_named(run, "Hepsi hazır")) < len(buttons), timeout=3)
            except Failure:
                pass
        else:
            time.sleep(0.3)

    wait_for("the hub's lines of table %s to be READY" % TABLE, all_ready, timeout=20)
    wait_for("the kitchen display to empty", lambda: w.by_name("Bekleyen sipariş yok."), timeout=20)
    run.shot("kitchen-ready")
    salon_page(run, "Masalar", lambda: table_button(run))
    wait_for("table %s to show its ready dishes" % TABLE, lambda: table_button(run, "Hazır ürün var"), timeout=20)
    run.shot("table-ready")
    log("the kitchen marked table %s ready; the hub holds its lines READY" % TABLE)


def pay(run, hub, token, check):
    """Ödeme: 200,00 TL by card, the rest in cash; the check closes when paid."""
    w = run.window
    press_until(run, "table " + TABLE, lambda: table_button(run), lambda: w.button("Ödeme"))
    press_until(run, "the payment view", lambda: w.button("Ödeme"), lambda: w.button("Ödemeyi kaydet"))
    press(wait_for("the amount mode", lambda: w.button("Tutar")))
    type_amount(run, 20000, "200,00 TL")
    press(wait_for("the card method", lambda: w.button("Kart")))
    run.shot("payment-card")
    press(w.button("Ödemeyi kaydet"))
    wait_for("the card payment on the check", lambda: w.by_name("160,00 TL") and w.by_name("Ödemeler"), timeout=20)
    press(wait_for("the whole rest", lambda: w.button("Tamamı")))
    press(wait_for("the cash method", lambda: w.button("Nakit")))
    wait_for("the cash tendered fields", lambda: w.by_name("Para üstü"), timeout=10)
    run.shot("payment-cash")
    press(w.button("Ödemeyi kaydet"))
    wait_for("the check to close", lambda: w.button("Ödemeyi kaydet") is None and table_button(run, "Boş"), timeout=20)
    run.check_alive()
    run.shot("check-closed")

    held = wait_for("the hub to hold check %s closed" % check["number"], lambda: hub.closed_check(token, check["id"]), timeout=20)
    payments = sorted((p["method"], p["amountKurus"]) for p in held["payments"] if p.get("void") is None)
    if payments != [("CARD", 20000), ("CASH", 16000)]:
        raise Failure("the closed check holds the payments %r, not 200,00 TL by card and 160,00 TL in cash" % payments)
    log("check %s closed at the hub with a card and a cash payment" % check["number"])


def stock_entry(run, hub, token, pointer):
    """Stok › Dana kıyma › Giriş: 5 kg from the butcher at 450,00 TL a kilo."""
    w = run.window
    salon_page(run, "Stok", lambda: w.button("Stok kartları"))
    row = wait_for("the row of Dana kıyma", lambda: name_starting(run, "Dana kıyma, kg", "list item"), timeout=20)
    before = hub.call("GET", "/stock/movements?stockItemId=stock-kiyma&limit=50")["movements"]
    pointer.click(row)
    press_until(run, "the stock entry sheet", lambda: w.button("Giriş"), lambda: w.by_name("Stok girişi · Dana kıyma"))
    press(wait_for("the keypad's 5", lambda: last_button(run, "5")))
    set_text(w.wait_field("Birim maliyet (TL / kg) · isteğe bağlı"), "450")
    set_text(w.wait_field("Not · isteğe bağlı"), "Kasap faturası 1042")
    wait_for("the new level on the sheet", lambda: name_starting(run, "Yeni stok: ", "label")
             and name_starting(run, "Yeni stok: ", "label").get_name() != "Yeni stok: —", timeout=10)
    run.shot("stock-entry")
    press(w.button("Kaydet"))
    # The toast may be gone on a busy machine: the sheet closing and the new row are what stays.
    wait_for("the entry to be saved", lambda: w.by_name("Stok girişi · Dana kıyma") is None
             and name_starting(run, "Dana kıyma, kg, 4,82 kg", "list item"), timeout=20)
    run.check_alive()
    run.shot("stock-entered")

    def recorded(movements):
        fresh = [m for m in movements if m["id"] not in {b["id"] for b in before}]
        return [m for m in fresh if m.get("kind") == "IN" and m.get("quantityMilli") == 5000
                and m.get("unitCostKurus") == 45000 and m.get("note") == "Kasap faturası 1042"]

    held = wait_for("the hub to hold the entry", lambda: recorded(hub.call("GET", "/stock/movements?stockItemId=stock-kiyma&limit=50")["movements"]),
                    timeout=20)[0]
    cloud = run.sandbox_call("GET", "/pos/restaurants/%s/stock/movements?stockItemId=stock-kiyma&limit=50" % hub.restaurant, token=token)["data"]
    cloud = cloud.get("movements", cloud.get("items", [])) if isinstance(cloud, dict) else cloud
    if held["id"] not in [m.get("id") for m in cloud]:
        raise Failure("the cloud does not list the stock entry %s" % held["id"])
    log("stock entry of 5 kg kıyma at the hub (level %s g) and in the cloud" % held["levelAfterMilli"])


def read_csv(path):
    with open(path, encoding="utf-8-sig") as text:
        return list(csv.reader(text))


def reports_export(run, hub):
    """Raporlar: today's report, exported to a workbook; LibreOffice reads the day's figure back."""
    import day_waiter
    w = run.window
    salon_page(run, "Raporlar", lambda: w.button("Excel'e aktar") and name_starting(run, "Ciro: "))
    run.shot("reports", gallery="reports")
    date = hub.business_date()
    before = hub.call("GET", "/reports/sales?businessDate=" + date)["totals"]["netKurus"]
    folder = os.path.join(run.work, "export")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "gun-raporu.xlsx")
    def file_name_field():
        # Qt's own dialog speaks Turkish like the rest of the program ("Dosya adı:", "Kaydet").
        return w.field("Dosya adı:") or w.field("File name:")
    press_until(run, "the save dialog", lambda: w.button("Excel'e aktar"), file_name_field)
    set_text(file_name_field(), path)
    run.shot("report-save-dialog")
    press(w.button("Kaydet") or w.button("Save"))
    wait_for("the workbook on disk", lambda: os.path.exists(path) and os.path.getsize(path) > 0, timeout=30)
    run.check_alive()
    after = hub.call("GET", "/reports/sales?businessDate=" + date)["totals"]["netKurus"]
    shutil.copyfile(path, os.path.join(run.out, "gun-raporu.xlsx"))

    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        log("LibreOffice is not installed: the exported workbook is not read back")
        return
    converted = os.path.join(run.work, "export-csv")
    profile = os.path.join(run.work, "libreoffice-profile")
    done = subprocess.run([soffice, "--headless", "-env:UserInstallation=file://" + profile, "--convert-to",
                           "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false", "--outdir", converted, path],
                          capture_output=True, timeout=180)
    found = glob.glob(os.path.join(converted, "*.csv"))
    if done.returncode != 0 or not found:
        raise Failure("LibreOffice did not convert the workbook: %s" % done.stderr.decode(errors="replace")[-400:])
    rows = read_csv(found[0])
    figures = {row[0]: row[1] for row in rows if len(row) >= 2}
    if "Ciro" not in figures:
        raise Failure("the workbook's first sheet has no Ciro row: %r" % rows[:6])
    ciro = round(float(figures["Ciro"].replace(",", ".")) * 100)
    if ciro not in (before, after):
        raise Failure("the workbook's Ciro is %d kuruş; the hub reports %d" % (ciro, after))
    if ciro < 36000 + day_waiter.DRINK_KURUS:
        raise Failure("the workbook's Ciro of %d kuruş leaves out the day's tables" % ciro)
    log("the exported report, read by LibreOffice, gives Ciro %d kuruş as the hub does" % ciro)


def close_shift(run, hub, shift):
    """Kasa › Kasayı kapat: the cash counted by notes matches what is expected (500 + 160 TL)."""
    w = run.window
    salon_page(run, "Kasa", lambda: w.button("Kasayı kapat"))
    press_until(run, "the close shift sheet", lambda: w.button("Kasayı kapat"), lambda: w.by_name("200 TL", "text"))
    for note, count in (("200 TL", "3"), ("50 TL", "1"), ("10 TL", "1")):
        set_text(wait_for("the count of " + note, lambda: w.by_name(note, "text")), count)
    wait_for("no difference", lambda: name_starting(run, "Fark yok"), timeout=10)
    run.shot("shift-close-sheet")
    press(wait_for("the sheet's Kasayı kapat", lambda: last_button(run, "Kasayı kapat")))
    wait_for("the shift to close", lambda: w.by_name("Kasa kapalı"), timeout=20)
    run.shot("shift-closed")

    def closed():
        return [s for s in hub.shifts() if s["id"] == shift["id"] and s.get("status") == "CLOSED"]

    held = wait_for("the hub to hold the shift closed", closed, timeout=20)[0]
    if (held.get("countedCashKurus"), held.get("expectedCashKurus"), held.get("differenceKurus")) != (66000, 66000, 0):
        raise Failure("the hub closed the shift with counted %r, expected %r, difference %r"
                      % (held.get("countedCashKurus"), held.get("expectedCashKurus"), held.get("differenceKurus")))
    log("shift closed at the hub: 660,00 TL counted, no difference")


def close_day(run, hub):
    """Kasa › Gün sonu › Gün sonunu al; the day's report (Z) comes out of the report printer. The
    day holds two checks: table 7 (360,00 TL) and the waiter's table, paid by card."""
    import day_waiter
    w = run.window
    total = 36000 + day_waiter.DRINK_KURUS
    ciro = "%d,%02d TL" % divmod(total, 100)
    date = hub.business_date()
    printed_before = len(run.printer.received())
    press_until(run, "the day end tab", lambda: w.button("Gün sonu"), lambda: w.button("Gün sonunu al"))
    wait_for("the day's figures", lambda: w.by_name("Ciro: " + ciro), timeout=20)
    run.shot("day-end")
    press(w.button("Gün sonunu al"))
    confirm = wait_for("the confirmation", lambda: len(nodes_named(run, "Gün sonunu al")) > 1 and last_button(run, "Gün sonunu al"), timeout=10)
    run.shot("day-end-confirm")
    press(confirm)
    wait_for("the day to close", lambda: len(nodes_named(run, "Gün sonunu al")) <= 1 and w.by_name("Ciro: " + ciro) is None, timeout=20)
    run.check_alive()
    run.shot("day-closed")

    closures = wait_for("the hub to hold the day's closure",
                        lambda: [c for c in hub.call("GET", "/day-closures") if c["businessDate"] == date], timeout=20)
    summary = closures[0]["summary"]
    if (summary["checkCount"], summary["totalKurus"], summary["cash"]["differenceKurus"]) != (2, total, 0):
        raise Failure("the day closed with %r checks, %r kuruş, a cash difference of %r"
                      % (summary["checkCount"], summary["totalKurus"], summary["cash"]["differenceKurus"]))
    if hub.business_date() == date:
        raise Failure("the hub still has %s open after its closure" % date)

    def printed():
        data = run.printer.received()[printed_before:]
        return data if b"GUN SONU RAPORU (Z)" in data and data.rstrip(b"\x00").endswith(b"\x1dVB") else None

    page = wait_for("the day's report at the printer", printed, timeout=60)
    with open(os.path.join(run.out, "z-report.bin"), "wb") as out:
        out.write(page)
    text = page.decode("ascii", errors="replace")
    for expected in ("Is gunu " + date, "Ciro", ciro, "660,00 TL"):
        if expected not in text:
            raise Failure("the printed day report lacks %r" % expected)
    log("day %s closed at the hub; its report (Z) reached the printer (%d bytes)" % (date, len(page)))


def report_printer(run, hub, token):
    """The restaurant's receipt printer on the till's computer (the print scheduler's raw queue),
    reached through this computer's print bridge."""
    base = "/pos/restaurants/%s/config" % hub.restaurant
    revision = run.sandbox_call("GET", base, token=token)["data"]["revision"]
    printer = {"id": "e2e-kasa-yazicisi", "name": "Kasa yazıcısı", "active": True, "paperWidthMm": 80, "encoding": "CP857",
               "codePageCommand": 13, "cut": True, "copies": 1, "cashDrawer": False,
               "connection": {"kind": "WINDOWS", "printerName": run.printer.QUEUE}}
    saved = run.sandbox_call("PUT", base + "/printers", {"expectedRevision": revision, "printers": [printer]}, token=token,
                             key="e2e-salon-printers")["data"]
    run.sandbox_call("PATCH", base + "/settings", {"expectedRevision": saved["revision"], "settings": {"receiptPrinterId": printer["id"]}},
                     token=token, key="e2e-salon-receipt-printer")

    def bridged():
        return hub.call("GET", "/print-agent/status").get("connected")

    wait_for("the program to be the hub's print bridge", bridged, timeout=30)


def salon_day(run, token):
    import day_waiter
    # The waiter's till comes up while the owner opens the shift and takes table 7's order.
    waiter = day_waiter.Waiter(run)
    hub = Hub(run, token)
    pointer = Pointer(run.display)
    report_printer(run, hub, token)
    shift = open_shift(run, hub)
    check = take_order(run, hub, pointer)
    day_waiter.take_order(waiter, hub)
    kitchen_ready(run, hub, waiter)
    day_waiter.settle(waiter, hub, token)
    pay(run, hub, token, check)
    stock_entry(run, hub, token, pointer)
    reports_export(run, hub)
    close_shift(run, hub, shift)
    close_day(run, hub)
