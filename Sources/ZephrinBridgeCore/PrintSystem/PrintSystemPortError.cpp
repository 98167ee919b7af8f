/*
 * Gives each port error code its fixed description, which the constructor stores as the
 * runtime_error text, so what() and description() both return it.
 */
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPortError.hpp"

namespace zephrin {

PrintSystemPortError::PrintSystemPortError(Code code) : std::runtime_error(descriptionOf(code)), code_(code) {}

const char* PrintSystemPortError::descriptionOf(Code code) {
    switch (code) {
    case Code::invalidJobID: return "当前任务号无效，无法安全操作打印任务。";
    case Code::emptyDocumentSet: return "当前打印任务没有可提交的文档。";
    case Code::invalidDocumentFormat: return "当前打印任务的文档格式无效。";
    case Code::mixedDocumentFormats: return "当前打印任务包含多种文档格式，无法安全提交。";
    case Code::driverOptionsUnavailable: return "当前无法读取打印机驱动能力。";
    case Code::jobQueryUnavailable: return "当前无法读取打印任务队列。";
    case Code::jobProgressUnavailable: return "当前无法读取打印任务进度。";
    case Code::queueNotFound: return "CUPS 中已没有这个打印队列。";
    }
    // Reached only when code holds a value outside the enumerators, such as one made by a cast;
    // the error text is then empty.
    return "";
}

} // namespace zephrin
