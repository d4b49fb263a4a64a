#pragma once

// What every test program's main does before its tests run.

#include <QTemporaryDir>

namespace testprocess {

// A test process writes only inside a temporary folder of its own, removed when the process ends:
// TMPDIR points there (QDir::tempPath() follows it, and so does every child process, trumo_host and
// linha_sim included), and so does the user's state folder, where the station keeps its private
// files. Made before the application object, from the program's name.
class OwnFolder
{
public:
    explicit OwnFolder(const char *program);
    OwnFolder(const OwnFolder &) = delete;
    OwnFolder &operator=(const OwnFolder &) = delete;
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace testprocess
