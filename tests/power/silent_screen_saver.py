'''A screen saver service that takes every SimulateUserActivity call and
answers none, as one that hangs would; each call still ends in the log.'''

import dbus

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.unanswered = []


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='', async_callbacks=('reply', 'error'))
def SimulateUserActivity(self, reply, error):
    # Kept, so the call stays open rather than failing when it is collected.
    self.unanswered.append((reply, error))
