#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

namespace host {

// The type a report definition declares for a query parameter.
enum class ReportParamType { String, Date };

// One query parameter of a report: declared by the report's definition, valued by the screen.
// A parameter the screen never sets stays null.
struct ReportParam {
    QString name;
    ReportParamType type = ReportParamType::String;
    QVariant value;

    // Throws HostError when the value's type is not the declared one.
    void setAsString(const QString &text);
    void setAsDate(const QDateTime &date);
};

// The query parameters of one report run, in the order the definition declares them.
class ReportParams {
public:
    ReportParams() = default;
    explicit ReportParams(QVector<ReportParam> declared) : params_(std::move(declared)) {}

    const QVector<ReportParam> &items() const { return params_; }
    bool contains(const QString &name) const;
    // The declared parameter of that name; throws HostError naming it when it is not declared.
    ReportParam &ParamByName(const QString &name);
    const ReportParam &ParamByName(const QString &name) const;

private:
    QVector<ReportParam> params_;
};

// True when the report definition declares a parameter of that name.
bool ExistParam(const ReportParams &params, const QString &name);

} // namespace host
