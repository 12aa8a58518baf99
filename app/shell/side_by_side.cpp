#include "side_by_side.h"

#include <system_error>
#include <thread>

namespace mezamerun::app {

void runSideBySide(const std::function<void()>& here, std::vector<std::function<void()>> elsewhere)
{
    std::vector<std::jthread> threads;
    std::vector<std::function<void()>> left;
    for (std::function<void()>& work : elsewhere) {
        try {
            threads.emplace_back(work); // a copy: `work` is still whole if no thread can be had
        } catch (const std::system_error&) {
            left.push_back(std::move(work)); // run here, its wait added rather than lost
        }
    }
    here();
    for (const std::function<void()>& work : left)
        work();
}

} // namespace mezamerun::app
