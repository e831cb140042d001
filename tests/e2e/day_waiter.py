"""The waiter's part of the salon's day, on a second till of the restaurant.

A second program runs beside the owner's, on a virtual display of its own (so the owner's pointer
clicks never land on it), with its own home and temporary folders, signed in as the sandbox's
waiter and connected to the same hub. The waiter opens a check on a free table and sends a drink;
the owner's kitchen display marks it ready; the waiter's program announces it with a toast. The
owner then takes the payment through the hub, so that the day closes with no check left open.
"""

import time
import uuid

from e2e_program import PASSWORD, Failure, Run, log, press, wait_for
import day_salon
from day_salon import press_until

WAITER = "garson@sandbox.velmora.test"
TABLE = "3"
DRINK = "Şalgam"
DRINK_KURUS = 4000


class Waiter:
    """The waiter's program: started early (it takes a while to come up), signed in when needed."""

    def __init__(self, run):
        self.owner = run
        self.run = Run(run.build, run.out, name="waiter", parent=run)
        self.run.start_display(export=False)
        self.run.start_program({})
        self.user_id = None
        self.check = None

    @property
    def window(self):
        return self.run.window

    def stop(self):
        """Ends the waiter's program and its display once the waiter's part is done."""
        self.run.stop()
        if self.run in self.owner.companions:
            self.owner.companions.remove(self.run)


def table_button(waiter, status=None):
    prefix = "Masa %s, " % TABLE
    for node in waiter.window.nodes():
        try:
            name = node.get_name() or ""
            if name.startswith(prefix) and node.get_role_name() == "push button" and (status is None or name.startswith(prefix + status)):
                return node
        except Exception:
            continue
    return None


def check_of_table(hub):
    return day_salon.check_of_table(hub, TABLE)


def take_order(waiter, hub):
    """Signed in as the waiter: Masalar › Masa 3, a şalgam from the quick sellers, sent with Gönder; back on
    the table plan. The hub holds the check as the waiter's, its line sent to the kitchen."""
    run = waiter.run
    w = waiter.window
    session = run.sandbox_call("POST", "/auth/login", {"email": WAITER, "password": PASSWORD, "role": "RESTAURANT_STAFF"})["data"]
    waiter.user_id = session["user"]["id"]
    run.sign_in(WAITER)
    if check_of_table(hub) is not None:
        raise Failure("table %s already has an open check before the waiter opens one" % TABLE)
    wait_for("table %s to be free on the waiter's plan" % TABLE, lambda: table_button(waiter, "Boş"), timeout=30)
    if w.by_name("Hoş geldiniz") is not None and w.button("Tamam") is not None:
        press(w.button("Tamam"))  # the sandbox's welcome announcement, read and put away
    run.shot("table-plan")
    press_until(run, "table " + TABLE, lambda: table_button(waiter), lambda: w.button("Gönder (0)"), timeout=15)
    # The drink from the quick sellers above the menu, as the owner takes the ayran.
    press(wait_for("the quick seller " + DRINK, lambda: w.button("%s, 40,00 TL" % DRINK), timeout=20))
    wait_for("the %s on the check" % DRINK, lambda: w.button("Gönder (1)"), timeout=20)
    run.shot("check-before-sending")
    press(w.button("Gönder (1)"))
    wait_for("the line to be sent", lambda: w.button("Gönder (0)") and w.by_name("Sırada", "label"), timeout=20)
    run.check_alive()
    run.shot("check-sent")

    def sent():
        check = check_of_table(hub)
        lines = check["lines"] if check else []
        if len(lines) == 1 and lines[0].get("sendState") == "FIRED":
            return check
        return None

    check = wait_for("the hub to hold the waiter's sent line on table " + TABLE, sent, timeout=20)
    if check.get("waiterUserId") != waiter.user_id:
        raise Failure("the hub holds table %s as %r's check, not the waiter's (%s)" % (TABLE, check.get("waiterUserId"), waiter.user_id))
    if check["lines"][0]["name"] != DRINK or check["totals"]["totalKurus"] != DRINK_KURUS:
        raise Failure("the waiter's check holds %r for %r kuruş, not one %s for %d"
                      % (check["lines"][0]["name"], check["totals"]["totalKurus"], DRINK, DRINK_KURUS))
    # Back on the table plan, where a waiter waits for the kitchen.
    press_until(run, "the table plan", lambda: w.button("Geri"), lambda: table_button(waiter), timeout=10)
    wait_for("table %s to be taken on the waiter's plan" % TABLE, lambda: table_button(waiter) and not table_button(waiter, "Boş"),
             timeout=20)
    waiter.check = check
    log("check %s of table %s at the hub, opened by the waiter: %s, sent" % (check["number"], TABLE, DRINK))
    return check


def toast_text():
    return "Masa %s: %s hazır" % (TABLE, DRINK)


def see_ready_toast(waiter, press_ready):
    """The owner's kitchen marks the waiter's ticket ready (`press_ready`), and the toast appears on
    the waiter's program. A toast stays four seconds: it is looked for without pause from the
    press on, and its screen saved when found. A press a redraw swallowed is made again."""
    run = waiter.run
    press_ready()
    deadline = time.monotonic() + 40
    again = time.monotonic() + 6
    while waiter.window.by_name(toast_text()) is None:
        now = time.monotonic()
        if now > deadline:
            raise Failure("timed out waiting for the ready toast %r on the waiter's program" % toast_text())
        if now > again:
            press_ready()
            again = time.monotonic() + 6
        time.sleep(0.05)
    run.shot("ready-toast")
    run.check_alive()
    log("the waiter's program shows %r" % toast_text())


def ready_at_hub(hub):
    check = check_of_table(hub)
    return check if check and check["lines"] and all(line.get("kitchenStatus") == "READY" for line in check["lines"]) else None


def settle(waiter, hub, token):
    """The owner takes the waiter's table's payment by card through the hub and closes the check;
    the waiter's plan shows the table free again, and the waiter's program ends."""
    check = wait_for("the hub's line of table %s to be READY" % TABLE, lambda: ready_at_hub(hub), timeout=20)
    paid = hub.call("POST", "/commands", {"commandId": str(uuid.uuid4()), "type": "CHECK_PAYMENT_ADDED", "expectedVersion": check["version"],
                                          "payload": {"checkId": check["id"], "paymentId": str(uuid.uuid4()), "method": "CARD",
                                                      "amountKurus": check["totals"]["balanceKurus"]}})
    version = paid["checks"][0]["version"]
    hub.call("POST", "/commands", {"commandId": str(uuid.uuid4()), "type": "CHECK_CLOSED", "expectedVersion": version,
                                   "payload": {"checkId": check["id"]}})

    held = wait_for("the cloud to hold the waiter's check %s closed" % check["number"], lambda: hub.closed_check(token, check["id"]),
                    timeout=20)
    payments = [(p["method"], p["amountKurus"]) for p in held["payments"] if p.get("void") is None]
    if payments != [("CARD", DRINK_KURUS)] or held.get("waiterUserId") != waiter.user_id:
        raise Failure("the waiter's closed check holds %r, waiter %r" % (payments, held.get("waiterUserId")))
    wait_for("table %s to be free again on the waiter's plan" % TABLE, lambda: table_button(waiter, "Boş"), timeout=30)
    waiter.run.check_alive()
    waiter.run.shot("table-free")
    waiter.stop()
    log("the waiter's check %s was paid by card and closed at the hub" % check["number"])
