// The 10,000-row grid packet to and from its wire bytes, against protobuf's own parse and
// serialization of the same bytes and the same message: the codec's cost over the library's.
// Two packets: the month as getDados sends it, and the same month with every row marked and the
// unapproved ones stamped, as confirmar receives it from the screen (a change with its values
// before it for every row, and a second one for every row stamped).

#include "bench/GridRows.h"
#include "bench/Ratios.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/LocalTime.h"
#include "platform/rpc/PacketCodec.h"
#include "platform/rpc/Wire.h"

#include <QCoreApplication>
#include <string>

namespace {

// A packet with its bytes and the same bytes as protobuf's own message.
struct Fixture {
    ds::DataPacket packet;
    std::string bytes;
    rpc::wire::DataPacketMessage message;

    explicit Fixture(ds::DataPacket p) : packet(std::move(p)), bytes(rpc::encodePacket(packet))
    {
        message.ParseFromString(bytes);
    }
};

const Fixture &loaded()
{
    static const Fixture f(approvalGridPacket());
    return f;
}

const Fixture &marked()
{
    static const Fixture f(markedForConfirm(approvalGridPacket(), "MEDICAO", "Operador de Medição"));
    return f;
}

void serializeByProtobuf(const Fixture &f)
{
    benchmark::DoNotOptimize(f.message.SerializeAsString());
}

void encode(const Fixture &f)
{
    benchmark::DoNotOptimize(rpc::encodePacket(f.packet));
}

void parseByProtobuf(const Fixture &f)
{
    rpc::wire::DataPacketMessage m;
    benchmark::DoNotOptimize(m.ParseFromString(f.bytes));
}

// Read and checked, then let go, as the server takes a call's packet.
void decode(const Fixture &f)
{
    benchmark::DoNotOptimize(rpc::decodePacket(f.bytes).rowCount());
}

// Read, checked, and loaded into a data set.
void decodeIntoDataSet(const Fixture &f)
{
    const ds::DataPacket decoded = rpc::decodePacket(f.bytes);
    ds::ClientDataSet set;
    set.setData(decoded);
    benchmark::DoNotOptimize(set.RecordCount());
}

template <void (*Side)(const Fixture &)> void timed(benchmark::State &state, const Fixture &(*fixture)())
{
    const Fixture &f = fixture();
    for (auto _ : state)
        Side(f);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

const auto BM_Baseline_ProtobufSerialize = timed<serializeByProtobuf>;
const auto BM_EncodePacket = timed<encode>;
const auto BM_Baseline_ProtobufParse = timed<parseByProtobuf>;
const auto BM_DecodePacket = timed<decode>;
const auto BM_DecodeIntoDataSet = timed<decodeIntoDataSet>;

void BM_EncodePacket_ByTurns(benchmark::State &state, const Fixture &(*fixture)())
{
    const Fixture &f = fixture();
    byTurns(
        state, "BM_Baseline_ProtobufSerialize", [] {}, [&] { encode(f); }, [&] { serializeByProtobuf(f); });
}

void BM_DecodeIntoDataSet_ByTurns(benchmark::State &state, const Fixture &(*fixture)())
{
    const Fixture &f = fixture();
    byTurns(
        state, "BM_Baseline_ProtobufParse", [] {}, [&] { decodeIntoDataSet(f); }, [&] { parseByProtobuf(f); });
}

#define WIRE_BENCHMARK(function, packet)                                                                            \
    BENCHMARK_CAPTURE(function, packet, packet)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true)

WIRE_BENCHMARK(BM_Baseline_ProtobufSerialize, loaded);
WIRE_BENCHMARK(BM_EncodePacket, loaded);
WIRE_BENCHMARK(BM_Baseline_ProtobufParse, loaded);
WIRE_BENCHMARK(BM_DecodePacket, loaded);
WIRE_BENCHMARK(BM_DecodeIntoDataSet, loaded);
WIRE_BENCHMARK(BM_Baseline_ProtobufSerialize, marked);
WIRE_BENCHMARK(BM_EncodePacket, marked);
WIRE_BENCHMARK(BM_Baseline_ProtobufParse, marked);
WIRE_BENCHMARK(BM_DecodePacket, marked);
WIRE_BENCHMARK(BM_DecodeIntoDataSet, marked);

#define WIRE_BY_TURNS(function, packet)                                                                             \
    BENCHMARK_CAPTURE(function, packet, packet)->Unit(benchmark::kMicrosecond)->Iterations(301)->UseManualTime()

WIRE_BY_TURNS(BM_EncodePacket_ByTurns, loaded);
WIRE_BY_TURNS(BM_DecodeIntoDataSet_ByTurns, loaded);
WIRE_BY_TURNS(BM_EncodePacket_ByTurns, marked);
WIRE_BY_TURNS(BM_DecodeIntoDataSet_ByTurns, marked);

} // namespace

int main(int argc, char **argv)
{
    ds::cacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    const size_t csv = asCsv(loaded().packet).size();
    std::printf("grid packet: %zu bytes on the wire, %zu bytes as CSV (%.2fx); marked: %zu bytes\n",
                loaded().bytes.size(), csv, double(loaded().bytes.size()) / double(csv), marked().bytes.size());
    return runWithRatios(argc, argv,
                         {{"BM_EncodePacket/loaded", "BM_Baseline_ProtobufSerialize/loaded"},
                          {"BM_DecodePacket/loaded", "BM_Baseline_ProtobufParse/loaded"},
                          {"BM_DecodeIntoDataSet/loaded", "BM_Baseline_ProtobufParse/loaded"},
                          {"BM_EncodePacket/marked", "BM_Baseline_ProtobufSerialize/marked"},
                          {"BM_DecodePacket/marked", "BM_Baseline_ProtobufParse/marked"},
                          {"BM_DecodeIntoDataSet/marked", "BM_Baseline_ProtobufParse/marked"}});
}
