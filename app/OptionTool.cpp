// kres-options: sets values of a Kresvolin options file (creating it with
// the default content first), e.g. for a prepared portable installation:
//   kres-options --file DIR/Kresvolin.xml --set ca_bundle=/path/ca.pem --set parcel_history_url=https://...
// A damaged file is kept aside and replaced by the default content, as the
// program itself does at start.
#include "core/Options.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString file;
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--file") && i + 1 < args.size()) {
            file = args[++i];
        } else if (args[i] == QLatin1String("--set") && i + 1 < args.size()) {
            const QString kv = args[++i];
            const int eq = kv.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                std::fprintf(stderr, "kres-options: expected KEY=VALUE, got %s\n", qPrintable(kv));
                return 2;
            }
            values.append({kv.left(eq), kv.mid(eq + 1)});
        } else {
            std::fputs("usage: kres-options --file Kresvolin.xml --set KEY=VALUE [--set KEY=VALUE ...]\n",
                       stderr);
            return 2;
        }
    }
    if (file.isEmpty() || values.isEmpty()) {
        std::fputs("usage: kres-options --file Kresvolin.xml --set KEY=VALUE [--set KEY=VALUE ...]\n",
                   stderr);
        return 2;
    }
    try {
        const auto options = TOptions::OpenOrRecover(
            file, [](const QString& line) { std::fprintf(stderr, "kres-options: %s\n", qPrintable(line)); });
        for (const auto& [key, value] : values)
            options->WriteValue(key, value);
        options->Save(false);
    } catch (const EOptionsError& e) {
        std::fprintf(stderr, "kres-options: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
