#include "ServerSide.h"

#include "ServerDatabase.h"
#include "TClientDataSet.h"

namespace qbserver {

void ServerSide::AddSchemaStep(int version, QStringList statements) {
    AddSchemaStep(version, [statements](ServerDatabase& db, QString* error) {
        return db.ExecuteBatch(statements, error);
    });
}

void ServerSide::AddSchemaStep(int version, SchemaStep step) {
    // A gap or a repeat in the numbering would skip or rerun a step on every database.
    if (version != int(steps_.size()) + 1 && misnumbered_.isEmpty())
        misnumbered_ =
            QStringLiteral("schema step %1 follows step %2").arg(version).arg(steps_.size());
    steps_.push_back(std::move(step));
}

bool ServerSide::RunStartSteps(ServerDatabase& db, QString* error, qint64 timeLimitMs) const {
    for (const StartStep& step : startSteps_) {
        // The connection's progress handler ends a statement once the step's time is up, so a
        // start always ends, ready or with the reason.
        db.Budget().Start(0, timeLimitMs);
        QString why;
        bool ok;
        {
            const ServerDatabase::OwnWork own(db);
            ok = step.run(db, &why);
        }
        db.Budget().Stop();
        if (!ok) {
            if (error)
                *error = QStringLiteral("start step \"%1\" failed: %2").arg(step.name, why);
            return false;
        }
    }
    return true;
}

void ServerSide::AddPlugin(const QString& name, Plugin plugin) {
    plugins_[name.trimmed().toLower()] = std::move(plugin);
}

bool ServerSide::EnsureSchema(ServerDatabase& db, QString* error) const {
    if (!misnumbered_.isEmpty()) {
        if (error)
            *error = misnumbered_;
        return false;
    }
    TClientDataSet v;
    if (!db.ReadDataset(QStringLiteral("PRAGMA user_version"), &v, error))
        return false;
    const int version = v.Fields(0)->AsInteger();
    if (version >= SchemaVersion())
        return true;
    // All steps or none: a step that fails leaves the database as it was.
    if (!db.Begin(error))
        return false;
    for (int i = version; i < SchemaVersion(); ++i) {
        if (!steps_[size_t(i)](db, error)) {
            QString ignored;
            db.Rollback(&ignored);
            return false;
        }
    }
    if (!db.Execute(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion()), nullptr,
                    error) ||
        !db.Commit(error)) {
        QString ignored;
        db.Rollback(&ignored);
        return false;
    }
    return true;
}

bool ServerSide::SeedDemo(ServerDatabase& db, QString* error) const {
    if (!seed_) {
        if (error)
            *error = QStringLiteral("no demo data is registered");
        return false;
    }
    return seed_(db, error);
}

const ServerSide::Plugin* ServerSide::FindPlugin(const QString& name) const {
    const auto it = plugins_.find(name.trimmed().toLower());
    return it == plugins_.end() ? nullptr : &it->second;
}

void ServerSide::AddInitSettings(QJsonObject& settings) const {
    if (init_)
        init_(settings);
}

}  // namespace qbserver
