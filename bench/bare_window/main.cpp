// A bare window the size of the alarm clock's main window, with a label that a
// one-second timer rewrites: what any Qt Widgets clock costs at the least, so
// the benchmark can tell the alarm clock's own costs apart from Qt's.
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(550, 339);

    QLabel label(&window);
    label.setGeometry(0, 0, 550, 339);
    label.setAlignment(Qt::AlignCenter);

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label,
                     [&label] { label.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
    timer.start(1000);

    window.show();
    return QApplication::exec();
}
