'''The desktop's portal with its Inhibit, set up before the portal takes its
name on the bus, as a real one is: a program that calls as soon as the name
appears finds the method there. Each call hands out a request object that
the caller can close.'''

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False
REQUEST = '/org/freedesktop/portal/desktop/request/1_1/mezamerun'


def load(mock, parameters):  # pylint: disable=unused-argument
    mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 'o',
                   f"self.AddObject('{REQUEST}', 'org.freedesktop.portal.Request', {{}}, [('Close', '', '', '')])\n"
                   f"ret = dbus.ObjectPath('{REQUEST}')")
