#include "app/dynamics/vm/interactive_message_vm.h"

#include "app/dynamics/api_dynamics.h"
#include "app/provider/user_info_vm.h"

InteractiveMessageVm::InteractiveMessageVm(QObject *parent)
    : QObject(parent), m_model(new InteractiveMessageListModel({}, this))
{
    m_model->setPageSize(kPageSize);
    // The kind is taken when a load starts: a tab change afterwards does not change what that load asks.
    m_model->setLoader([this](int page, int pageSize) { return load(m_type, page, pageSize); });
    // Every refresh, a pull's as well as a tab change's, shows an empty list until its page arrives.
    connect(m_model, &PagedListModel::loadingChanged, this, [this](PagedListModel::Loading loading) {
        if (loading == PagedListModel::Loading::refresh && m_model->rowCount() > 0)
            m_model->setRecords({});
    });
    connect(m_model, &PagedListModel::refreshFinished, this, [this](bool ok) {
        emit refreshEnded(ok);
        emit changed();
    });
    connect(m_model, &PagedListModel::loadMoreFinished, this, [this](bool ok) {
        emit loadMoreEnded(ok && m_model->hasMore());
        emit changed();
    });
}

void InteractiveMessageVm::onRefresh(bool refresh)
{
    if (refresh) {
        // Drops whatever is still out: its reply belongs to a list that is no longer shown.
        m_model->clear();
        m_model->refresh();
        emit changed();
        return;
    }
    if (!m_model->hasMore()) {
        emit loadMoreEnded(false);
        return;
    }
    m_model->loadMore();
}

QCoro::Task<ListPage<MyCommentEntity>> InteractiveMessageVm::load(int type, int page, int pageSize)
{
    Q_UNUSED(pageSize);
    const QString uid = UserInfoVm::instance().currentUser().uid();
    ApiDynamics &api = ApiDynamics::instance();
    QCoro::Task<BaseResponse> request = type == comments   ? api.getMyCommentPageList(page, uid)
                                        : type == mentions ? api.getMyAtMeList(page, uid)
                                                           : api.getMyLikeList(page, uid);
    const BaseResponse response = co_await std::move(request);
    if (!response.isSuccess())
        co_return ListPage<MyCommentEntity>::failed(int(response.status.value_or(0)),
                                                    response.msg.value_or(QString()));
    if (!response.data.is_array())
        co_return ListPage<MyCommentEntity>::failed(0, QStringLiteral("interaction notices: no list"));
    std::vector<MyCommentEntity> records;
    records.reserve(response.data.size());
    for (const Json &element : response.data) {
        QString error;
        if (auto record = MyCommentEntity::fromJson(element, &error))
            records.push_back(std::move(*record));
        else
            qWarning("InteractiveMessageVm: an interaction notice that does not read: %s", qPrintable(error));
    }
    co_return ListPage<MyCommentEntity>::of(std::move(records), int(response.data.size()));
}
