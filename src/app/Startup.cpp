#include "app/Startup.h"

#include "platform/vcl/Application.h"

bool RunStartupSteps(const std::vector<TStartupStep> &steps, QString &error)
{
    for (const TStartupStep &step : steps) {
        if (!step.Run)
            continue;
        try {
            step.Run();
        } catch (...) {
            error = ToException(std::current_exception()).Message();
            return false;
        }
    }
    return true;
}
