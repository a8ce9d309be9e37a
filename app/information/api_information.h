#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the mall front's hot articles. It holds no state.
class ApiInformation {
public:
    static constexpr int kPageSize = 10;

    static ApiInformation &instance();

    // A page of articles whose title holds `keyword` (sent also when empty); plain, with the error toast and
    // the loading overlay. Data: a JSON list of article records.
    QCoro::Task<BaseResponse> getInformationList(int pageNum, QString keyword);

private:
    ApiInformation() = default;
};
