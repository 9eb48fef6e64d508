#pragma once
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "ServerDatabase.h"

class TQBParcel;

namespace qbserver {

struct ServerSettings;

// What the system served by qbnode registers with the core, which knows no table of its own:
// the schema as numbered steps, the demo data and the server-side plug-ins that BinaryRPC calls.
class ServerSide {
public:
    // A plug-in answers with a parcel; it runs on the calling session's connection.
    using Plugin = std::function<bool(ServerDatabase& db, const ServerSettings& settings,
                                      const TQBParcel& in, TQBParcel* out, QString* error)>;
    using Seed = std::function<bool(ServerDatabase& db, QString* error)>;
    // Adds the settings of its own to a fresh settings file (qbnode --init).
    using InitSettings = std::function<void(QJsonObject& settings)>;
    // A step that has to look at the database first (a table rebuilt with the columns it has).
    using SchemaStep = std::function<bool(ServerDatabase& db, QString* error)>;

    // The step that brings the database from user_version version-1 to version. Steps are
    // added in order, each with the next number (else EnsureSchema refuses); the first creates
    // the tables.
    void AddSchemaStep(int version, QStringList statements);
    void AddSchemaStep(int version, SchemaStep step);
    // Runs each time the server starts, after the schema: for what must not outlive a run. The
    // name says what it does when it fails.
    void AddStartStep(const QString& name, SchemaStep step) {
        startSteps_.push_back({name, std::move(step)});
    }
    // The tables and triggers the server keeps for itself: a client reads the tables, and
    // nothing more (OwnObjects).
    void AddOwnTable(const QString& name) { own_.tables.push_back(name.toUtf8()); }
    void AddOwnTrigger(const QString& name) { own_.triggers.push_back(name.toUtf8()); }
    const OwnObjects& Own() const { return own_; }
    void SetDemoSeed(Seed seed) { seed_ = std::move(seed); }
    // Names are matched without regard to case.
    void AddPlugin(const QString& name, Plugin plugin);
    void SetInitSettings(InitSettings init) { init_ = std::move(init); }

    int SchemaVersion() const { return int(steps_.size()); }
    // Runs, in one transaction, every step above the database's version; a database of a newer
    // version is left alone.
    bool EnsureSchema(ServerDatabase& db, QString* error) const;
    // Runs the start steps in order, each within timeLimitMs; false with the name and the reason
    // of the first that failed or was stopped.
    static constexpr qint64 kStartStepTimeLimitMs = 60000;
    bool RunStartSteps(ServerDatabase& db, QString* error,
                       qint64 timeLimitMs = kStartStepTimeLimitMs) const;
    // Fills the demo data; false with the reason when there is none to fill or it failed.
    bool SeedDemo(ServerDatabase& db, QString* error) const;
    const Plugin* FindPlugin(const QString& name) const;
    void AddInitSettings(QJsonObject& settings) const;

private:
    std::vector<SchemaStep> steps_;
    struct StartStep {
        QString name;
        SchemaStep run;
    };
    std::vector<StartStep> startSteps_;
    OwnObjects own_;
    QString misnumbered_;
    Seed seed_;
    std::map<QString, Plugin> plugins_;
    InitSettings init_;
};

}  // namespace qbserver
