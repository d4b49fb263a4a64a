#pragma once

// What every benchmark shares: a scratch database with the demo plant, percentiles of its samples
// and a process's resident memory.
#include <QSqlDatabase>
#include <QString>

#include <algorithm>
#include <vector>

// A scratch database with the host schema and the demo plant, for benchmarks: made from the
// PG* environment (scripts/pg --env), adopted as Data_Base, dropped at the end.
class BenchDatabase
{
public:
    explicit BenchDatabase(const QString &name);
    ~BenchDatabase();
    QSqlDatabase &db() { return m_db; }
    void exec(const QString &sql);

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Median and percentile of samples in milliseconds.
double percentile(std::vector<double> samples, double p);

// Resident memory of a process (this one by default), MB; 0 when it cannot be read.
double residentMb(qint64 pid = 0);
