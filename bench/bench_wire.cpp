// The 10,000-row grid packet to and from its protobuf message, next to copying the same bytes.

#include "GridRows.h"
#include "LocalTime.h"
#include "PacketCodec.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace {

const ds::DataPacket &packet()
{
    static const ds::DataPacket p = approvalGridPacket();
    return p;
}

const std::string &bytes()
{
    static const std::string b = [] {
        rpc::wire::DataPacketMessage m;
        rpc::encodePacket(packet(), &m);
        return m.SerializeAsString();
    }();
    return b;
}

void BM_Baseline_CopyBytes(benchmark::State &state)
{
    std::string copy(bytes().size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes().data(), bytes().size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_Baseline_CopyBytes)->Unit(benchmark::kMicrosecond);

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

void BM_DecodePacket(benchmark::State &state)
{
    for (auto _ : state) {
        rpc::wire::DataPacketMessage m;
        m.ParseFromString(bytes());
        benchmark::DoNotOptimize(rpc::decodePacket(m));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}
BENCHMARK(BM_DecodePacket)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    ds::cacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    std::printf("grid packet: %zu bytes on the wire\n", bytes().size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
