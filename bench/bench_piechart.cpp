// Pies of many rows as a batch run draws them: the picture program draws a pie of 300
// to 10,000 rows, of one and of two value columns, at the sample's 800 pixels. Each
// drawing is timed from start to exit, with the program's peak memory. Pies of 3,000
// rows once took 6.9 s and 199 MB, 10,000 rows 52 s. Goal: the cost grows with the
// rows, 3,000 rows well under a second.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
const QString kPictureProgram =
    QStringLiteral(ZORVEK_PROGRAM_PATH).section(u'/', 0, -2) + QStringLiteral("/zvkchartpic");
constexpr double kLimitMs3000 = 1000;

// What the chart view hands the picture program for a pie of `rows` rows.
QByteArray request(int rows, int columns)
{
    const QJsonObject font{{"face", "Arial CYR"}, {"size", 10}};
    QJsonArray labels, data;
    for (int c = 0; c < columns; ++c)
        labels.append(QStringLiteral("Region %1").arg(c + 1));
    for (int r = 1; r <= rows; ++r) {
        QJsonArray row{QStringLiteral("Customer %1").arg(r)};
        for (int c = 0; c < columns; ++c)
            row.append(QString::number((r * 37 + c * 11) % 500 + 20));
        data.append(row);
    }
    const QJsonObject chart{{"type", 16},        {"stacking", true}, {"showLegend", true},
                            {"legendFont", font}, {"titleFont", font}, {"axisFont", font},
                            {"columnLabels", labels}, {"rows", data}};
    return QJsonDocument(QJsonObject{{"chart", chart},
                                     {"width", 640},
                                     {"height", 480},
                                     {"pictureWidth", 800},
                                     {"pictureHeight", 600},
                                     {"clearWhite", true}})
        .toJson(QJsonDocument::Compact);
}

struct Drawn {
    double ms = -1;
    long peakMB = -1;
};

// One run of the picture program on `input`, its output and messages thrown away.
Drawn draw(const QString& input)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, QFile::encodeName(input).constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray program = QFile::encodeName(kPictureProgram);
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.constData(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    rusage usage{};
    if (started != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    return {double(clock.elapsed()), usage.ru_maxrss / 1024};
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    bool ok = folder.isValid();
    std::printf("%-24s %10s %10s\n", "pie", "time", "peak");
    for (const int columns : {1, 2}) {
        for (const int rows : {300, 1000, 3000, 10000}) {
            const QString input = folder.filePath(QStringLiteral("pie%1x%2.json").arg(rows).arg(columns));
            QFile file(input);
            ok = ok && file.open(QIODevice::WriteOnly) && file.write(request(rows, columns)) > 0;
            file.close();
            const Drawn drawn = draw(input);
            if (drawn.ms < 0) {
                std::fprintf(stderr, "the pie of %d rows was not drawn\n", rows);
                return 1;
            }
            const bool fast = rows != 3000 || drawn.ms <= kLimitMs3000;
            ok = ok && fast;
            std::printf("%5d rows, %d column%s %10.0f ms %7ld MB  %s\n", rows, columns,
                        columns > 1 ? "s" : " ", drawn.ms, drawn.peakMB, fast ? "" : "TOO SLOW");
        }
    }
    return ok ? 0 : 1;
}
