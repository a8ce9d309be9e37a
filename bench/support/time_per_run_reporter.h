#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console reporter of a benchmark program that also keeps the real time of one iteration of each run, by
// the benchmark's function name, in seconds times `scale` (1e9: nanoseconds, 1e3: milliseconds), for the
// ratio the program prints after the run.
class TimePerRunReporter : public benchmark::ConsoleReporter {
public:
    TimePerRunReporter(std::map<std::string, double> &times, double scale) : m_times(times), m_scale(scale) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_times[run.run_name.function_name] =
                    run.real_accumulated_time * m_scale / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double> &m_times;
    double m_scale;
};
