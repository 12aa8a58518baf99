'''logind as python3-dbusmock's own template has it, except that Inhibit
answers only a second after the call came: time for the test to change its
mind, or for the program's deadline to pass, before the lock arrives.'''

import time

import dbus

# The stock template's bus, paths, methods and load(), Inhibit included.
from dbusmock.templates.logind import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import
from dbusmock.templates import logind as stock

DELAY_SECONDS = 1.0


@dbus.service.method(stock.MAIN_IFACE, in_signature='ssss', out_signature='h')
def Inhibit(self, what, who, why, mode):  # noqa: N802 pylint: disable=function-redefined
    time.sleep(DELAY_SECONDS)
    return stock.Inhibit(self, what, who, why, mode)
