#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Marquelle Importer v7.02"));
    label.show();
    return app.exec();
}
