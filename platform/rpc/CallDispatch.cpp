/*
 * Turns the bytes of one request into a CallOutcome, going from dispatchCall through readCall to
 * runCall. readCall walks the raw wire format with the scan helpers to measure how deep arrays
 * nest, and hands protobuf what fits. runCall resolves the method, checks kinds, decodes values,
 * runs the handler, then encodes its result and the in-out texts. A refusal at one stage ends the
 * call there, so later stages rely on what earlier ones established: the argument view, for one,
 * indexes values whose count the contract check has already matched.
 */
#include "platform/rpc/CallDispatch.h"

#include "platform/rpc/CallArgument.h"
#include "platform/rpc/InputQuote.h"
#include "platform/rpc/VariantCodec.h"
#include "platform/rpc/WireError.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/wire_format_lite.h>

namespace rpc {

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

// Field numbers of wire.proto on the way from a request to its nested values.
constexpr int CallRequestArguments = 3;
// These numbers must stay equal to wire.proto's. With a wrong one the scan would skip the field
// like any other it does not follow, and the nesting below it would go unmeasured.
constexpr int ArgumentValue = 2;
constexpr int VariantArrayValue = 7;
constexpr int VariantArrayItems = 1;

enum class Scan { Fits, TooDeep, Unreadable };

// Reads the fields of the message under the stream's current limit; `nested` is called for each
// length-delimited field of the number given, inside its own limit, and may stop the scan.
template <typename Nested> Scan scanFields(CodedInputStream &in, int field, Nested nested)
{
    // ReadTag gives 0 both at the end of the message and on a bad tag; ConsumedEntireMessage,
    // after the loop, tells the two apart.
    while (const uint32_t tag = in.ReadTag()) {
        if (WireFormatLite::GetTagFieldNumber(tag) == field &&
            WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            uint32_t length = 0;
            if (!in.ReadVarint32(&length))
                return Scan::Unreadable;
            const CodedInputStream::Limit limit = in.PushLimit(int(length));
            // Returning here leaves the limit pushed, which does no harm: a result other than Fits
            // ends the whole scan, and the stream is not read again.
            if (const Scan s = nested(); s != Scan::Fits)
                return s;
            if (!in.ConsumedEntireMessage())
                return Scan::Unreadable;
            in.PopLimit(limit);
        } else if (!WireFormatLite::SkipField(&in, tag)) {
            return Scan::Unreadable;
        }
    }
    return in.ConsumedEntireMessage() ? Scan::Fits : Scan::Unreadable;
}

// A Variant at `depth` (the argument's own value is at 0), as decodeVariant counts it. The
// recursion stops one level past the limit, whatever the bytes say.
Scan scanVariant(CodedInputStream &in, int depth)
{
    // An argument holding a list of texts has the list at depth 0 and the texts at depth 1. A
    // value at exactly MaxVariantDepth passes; one level deeper is refused before its own bytes
    // are read.
    if (depth > MaxVariantDepth)
        return Scan::TooDeep;
    return scanFields(in, VariantArrayValue,
                      [&] { return scanFields(in, VariantArrayItems, [&] { return scanVariant(in, depth + 1); }); });
}

Scan scanRequest(std::string_view bytes)
{
    CodedInputStream in(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()));
    // The first problem in byte order decides the answer: an array too deep ahead of broken bytes
    // gives TooDeep, not Unreadable.
    return scanFields(in, CallRequestArguments,
                      [&] { return scanFields(in, ArgumentValue, [&] { return scanVariant(in, 0); }); });
}

CallOutcome refused(CallOutcome::Code code, const QString &message)
{
    CallOutcome o;
    o.code = code;
    o.message = message;
    return o;
}

CallOutcome checkArguments(const MethodSpec &target, const callwire::CallRequest &request)
{
    QVector<contracts::ArgKind> kinds;
    for (int i = 0; i < request.arguments_size(); ++i) {
        // Kinds are translated first because the contract compares its own enum; a wrong number of
        // arguments is left for the contract to refuse.
        const auto kind = contractKind(request.arguments(i).kind());
        if (!kind)
            return refused(
                CallOutcome::InvalidArgument,
                QStringLiteral("O argumento %1 de %2 é de um tipo desconhecido.").arg(i + 1).arg(target.contract.name));
        kinds.push_back(*kind);
    }
    try {
        target.contract.checkArguments(kinds);
    } catch (const contracts::ContractError &e) {
        return refused(CallOutcome::InvalidArgument, e.message());
    }
    return {};
}

} // namespace

CallOutcome readCall(std::string_view bytes, callwire::CallRequest &request)
{
    switch (scanRequest(bytes)) {
    case Scan::TooDeep:
        return refused(
            CallOutcome::InvalidArgument,
            QStringLiteral("As listas da mensagem estão aninhadas em mais de %1 níveis.").arg(MaxVariantDepth));
    case Scan::Unreadable:
        break;
    // Bytes that pass the scan can still fail to parse, as the scan skips the contents of fields
    // it does not follow; that case leaves the switch for the malformed answer below.
    case Scan::Fits:
        if (request.ParseFromArray(bytes.data(), int(bytes.size())))
            return {};
    }
    return refused(CallOutcome::InvalidArgument, QStringLiteral("A mensagem da chamada está malformada."));
}

CallOutcome runCall(const ModuleRegistry &modules, const Session &session, const callwire::CallRequest &request)
{
    const QString module = QString::fromStdString(request.module());
    const QString method = QString::fromStdString(request.method());
    const MethodSpec *target = modules.find(module, method);
    // Both names go into one arg call: with chained calls, a "%2" inside the caller's module name
    // would be replaced by the method name.
    if (!target)
        return refused(CallOutcome::NotFound,
                       QStringLiteral("O módulo %1 não tem o método %2.").arg(quoteInput(module), quoteInput(method)));
    if (CallOutcome o = checkArguments(*target, request); o.code != CallOutcome::Ok)
        return o;
    QVector<QVariant> args;
    try {
        for (const callwire::Argument &a : request.arguments())
            args.push_back(decodeVariant(a.value()));
    } catch (const WireError &e) {
        return refused(CallOutcome::InvalidArgument, e.message());
    }
    CallOutcome outcome;
    QVariant result;
    // The view refers to `args` and does not copy them, so a text the handler sets is there for
    // the in-out loop below. Building the view inside the try lets its refusals take the same path
    // as the handler's own.
    try {
        MethodArguments view(target->contract, args); // refuses a value of another kind than declared
        result = target->handler(session, view);
        if (target->contract.enveloped)
            result = successReply(result);
    } catch (const MethodError &e) {
        if (!target->contract.enveloped)
            return refused(CallOutcome::FailedPrecondition, e.message());
        // An enveloped refusal is still a reply: the code stays Ok, and encoding, in-out texts and
        // the size check go on as for a success.
        outcome.refusedInEnvelope = true;
        result = failureReply(e.message());
    } catch (const std::exception &e) {
        return refused(CallOutcome::Internal, QString::fromUtf8(e.what()));
    }
    auto message = std::make_shared<callwire::CallReply>();
    callwire::CallReply &reply = *message;
    try {
        encodeVariant(result, reply.mutable_result());
    } catch (const WireError &e) {
        // The value came from the handler, not the caller, so failing to encode it is Internal,
        // whereas failing to decode an argument is InvalidArgument.
        return refused(CallOutcome::Internal, e.message());
    }
    for (int i = 0; i < request.arguments_size(); ++i)
        if (request.arguments(i).kind() == wire::ARG_TEXT_IN_OUT) {
            wire::InOutValue *v = reply.add_in_out();
            // The index counts from 0 over all arguments, not just the in-out ones: if the third
            // argument alone is in-out, its index is 2.
            v->set_index(i);
            v->set_value(args[i].toString().toStdString());
        }
    // Measured last, once the in-out texts are in. ByteSizeLong also stores the sizes used in
    // serializing, so the reply must not change after this.
    if (reply.ByteSizeLong() > size_t(MaxMessageBytes))
        return refused(CallOutcome::ResourceExhausted, QStringLiteral("A resposta de %1 excede o limite de %2 MiB.")
                                                           .arg(method)
                                                           .arg(MaxMessageBytes / (1024 * 1024)));
    outcome.reply = std::move(message);
    return outcome;
}

void silenceParserComplaints()
{
    // The handler is global to the process and drops messages of all levels, so it also silences
    // protobuf for code unrelated to calls.
    google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char *, int, const std::string &) {});
}

CallOutcome dispatchCall(const ModuleRegistry &modules, const Session &session, std::string_view bytes)
{
    callwire::CallRequest request;
    if (CallOutcome o = readCall(bytes, request); o.code != CallOutcome::Ok)
        return o;
    return runCall(modules, session, request);
}

} // namespace rpc
