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
import tempfile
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


def type_amount(run, kurus):
    """Types an amount on the money keypad, which takes kuruş digits from the right."""
    for digit in str(kurus):
        press(wait_for("the keypad's " + digit, lambda: last_button(run, digit), timeout=10))


def salon_page(run, caption, opened):
    w = run.window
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
    type_amount(run, OPENING_FLOAT)
    wait_for("the opening float on the sheet", lambda: run.window.by_name("500,00 TL"), timeout=10)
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


def salon_day(run, token):
    hub = Hub(run, token)
    open_shift(run, hub)
