'''python3-dbusmock template: the desktop portal's Inhibit, as a desktop
session offers it. Each Inhibit(s window, u flags, a{sv} options) answers
with a request object of its own, whose org.freedesktop.portal.Request.Close
gives that inhibition back. GetRequests on the mock interface lists every
request so far as (path, flags, closed); the log holds each call with its
time.'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
REQUEST_IFACE = 'org.freedesktop.portal.Request'
SYSTEM_BUS = False


def load(mock, parameters):  # pylint: disable=unused-argument
    mock.requests = []


@dbus.service.method(MAIN_IFACE, in_signature='sua{sv}', out_signature='o')
def Inhibit(self, window, flags, options):  # noqa: N802 pylint: disable=unused-argument
    record = [dbus.ObjectPath(f'{MAIN_OBJ}/request/mock/{len(self.requests) + 1}'), dbus.UInt32(flags), False]
    self.requests.append(record)

    def close(request):  # pylint: disable=unused-argument
        record[2] = True

    self.AddObject(record[0], REQUEST_IFACE, {}, [('Close', '', '', close)])
    return record[0]


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(oub)')
def GetRequests(self):  # noqa: N802
    return [tuple(record) for record in self.requests]
