// The 10,000-row grid packet to and from its wire message, against protobuf's own parse and
// serialization of the same bytes and the same message: the codec's cost over the library's.

#include "ClientDataSet.h"
#include "GridRows.h"
#include "LocalTime.h"
#include "PacketCodec.h"
#include "Ratios.h"

#include <QCoreApplication>
#include <string>

namespace {

const ds::DataPacket &packet()
{
    static const ds::DataPacket p = approvalGridPacket();
    return p;
}

const rpc::wire::DataPacketMessage &message()
{
    static const rpc::wire::DataPacketMessage m = [] {
        rpc::wire::DataPacketMessage out;
        rpc::encodePacket(packet(), &out);
        return out;
    }();
    return m;
}

const std::string &bytes()
{
    static const std::string b = message().SerializeAsString();
    return b;
}

void BM_Baseline_ProtobufSerialize(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(message().SerializeAsString());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_Baseline_ProtobufSerialize)->Unit(benchmark::kMicrosecond);

void BM_EncodePacket(benchmark::State &state)
{
    for (auto _ : state) {
        rpc::wire::DataPacketMessage m;
        rpc::encodePacket(packet(), &m);
        benchmark::DoNotOptimize(m.SerializeAsString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_EncodePacket)->Unit(benchmark::kMicrosecond);

void BM_Baseline_ProtobufParse(benchmark::State &state)
{
    for (auto _ : state) {
        rpc::wire::DataPacketMessage m;
        benchmark::DoNotOptimize(m.ParseFromString(bytes()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_Baseline_ProtobufParse)->Unit(benchmark::kMicrosecond);

// Parse, decode, and load into a data set, the parse tree freed before the load.
void BM_DecodeIntoDataSet(benchmark::State &state)
{
    for (auto _ : state) {
        ds::DataPacket decoded;
        {
            rpc::wire::DataPacketMessage m;
            m.ParseFromString(bytes());
            decoded = rpc::decodePacket(std::move(m));
        }
        ds::ClientDataSet set;
        set.setData(decoded);
        benchmark::DoNotOptimize(set.RecordCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_DecodeIntoDataSet)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    ds::cacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    const size_t csv = asCsv(packet()).size();
    std::printf("grid packet: %zu bytes on the wire, %zu bytes as CSV (%.2fx)\n", bytes().size(), csv,
                double(bytes().size()) / double(csv));
    return runWithRatios(
        argc, argv,
        {{"BM_EncodePacket", "BM_Baseline_ProtobufSerialize"}, {"BM_DecodeIntoDataSet", "BM_Baseline_ProtobufParse"}});
}
