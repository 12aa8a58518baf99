// A bare window the size of the alarm clock's main window, with a label that a
// one-second timer rewrites: what any Qt Widgets clock costs at the least, so
// the benchmark can tell the alarm clock's own costs apart from Qt's.
//
// Built a second time as bare_text_window, which also sizes itself to a
// Japanese caption before it is shown: it fills Qt's font database before
// its window maps, as any window sized to its text must.
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));

    QLabel label;
    label.setAlignment(Qt::AlignCenter);
    QVBoxLayout layout(&window);
#ifdef MEZAMERUN_BARE_SIZED_TO_TEXT
    QLabel caption(QStringLiteral("目覚ましの時刻を設定してください"));
    layout.addWidget(&caption);
#endif
    layout.addWidget(&label, 1);
    window.setFixedSize(QSize(550, 339).expandedTo(window.sizeHint()));

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label,
                     [&label] { label.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
    timer.start(1000);

    window.show();
    return QApplication::exec();
}
