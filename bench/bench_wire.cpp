// The 10,000-row grid packet to and from its wire bytes, against protobuf's own parse and
// serialization of the same bytes and the same message: the codec's cost over the library's.

#include "ClientDataSet.h"
#include "GridRows.h"
#include "LocalTime.h"
#include "PacketCodec.h"
#include "Wire.h"
#include "Ratios.h"

#include <QCoreApplication>
#include <string>

namespace {

const ds::DataPacket &packet()
{
    static const ds::DataPacket p = approvalGridPacket();
    return p;
}

const std::string &bytes()
{
    static const std::string b = rpc::encodePacket(packet());
    return b;
}

// The same packet as protobuf's own message, parsed from those bytes.
const rpc::wire::DataPacketMessage &message()
{
    static const rpc::wire::DataPacketMessage m = [] {
        rpc::wire::DataPacketMessage out;
        out.ParseFromString(bytes());
        return out;
    }();
    return m;
}

void BM_Baseline_ProtobufSerialize(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(message().SerializeAsString());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_Baseline_ProtobufSerialize)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_EncodePacket(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rpc::encodePacket(packet()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_EncodePacket)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_Baseline_ProtobufParse(benchmark::State &state)
{
    for (auto _ : state) {
        rpc::wire::DataPacketMessage m;
        benchmark::DoNotOptimize(m.ParseFromString(bytes()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_Baseline_ProtobufParse)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Read, checked, and loaded into a data set.
void BM_DecodeIntoDataSet(benchmark::State &state)
{
    for (auto _ : state) {
        const ds::DataPacket decoded = rpc::decodePacket(bytes());
        ds::ClientDataSet set;
        set.setData(decoded);
        benchmark::DoNotOptimize(set.RecordCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_DecodeIntoDataSet)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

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
