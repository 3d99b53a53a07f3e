#pragma once
// An object sink that hands every record a walk finds to a function.
#include <functional>
#include <utility>

#include "objects/ObjectSink.h"

namespace vx::test {

class FunctionSink final : public IObjectSink {
public:
    explicit FunctionSink(std::function<void(const FoundObject&)> f) : f_(std::move(f)) {}
    FoundObject* OnFileSystemObject(const FoundObject& record) override {
        f_(record);
        return nullptr;
    }

private:
    std::function<void(const FoundObject&)> f_;
};

}  // namespace vx::test
