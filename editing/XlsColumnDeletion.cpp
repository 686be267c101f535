#include "editing/ColumnDeletion.h"

// Placeholder until the .xls engine exists: .xls workbooks are left untouched.
namespace corrivo::editing {

FormatEditResult deleteColumnsXls(const std::string&, const std::string&, const HeaderMatcher&,
                                  UserPort*) {
    FormatEditResult result;
    result.status = FormatEditResult::Status::Refused;
    result.reason = "暂不支持修改 .xls 工作簿";
    return result;
}

}  // namespace corrivo::editing
