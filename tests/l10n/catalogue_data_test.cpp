// The compiled-in catalogues against the rules every catalogue follows.
#include "app/generated/message_lookup.h"

#include <QRegularExpression>
#include <QSet>

#include <cstring>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace catalogue_data_test {

namespace {

// The three helpers return references to the catalogues themselves, so a test can take their
// addresses and loop over them.
const MessageLookup &zh()
{
    return MessageLookup::zh();
}
const MessageLookup &tw()
{
    return MessageLookup::zh_TW();
}
const MessageLookup &en()
{
    return MessageLookup::en();
}

// Looks a key up and applies it without arguments, so it is meant for fixed texts. A key that is
// not found gives the marker "<missing>" instead of a null pointer, and the comparison then fails
// with readable output. Two catalogues that both lack a key would give equal markers, so the
// presence of a key has to be shown by an expected text or by the key sets.
QString text(const MessageLookup &c, const char *key)
{
    const MessageLookup::Message *m = c.find(QString::fromLatin1(key));
    return m ? m->apply({}) : QStringLiteral("<missing>");
}

// The texts of screens that came to the catalogue after its first set (50 beside the first 929 keys):
// every one has its own English and traditional Chinese.
const char *const kAddedKeys[] = {
    // clang-format off
    "call_connecting",
    "call_notice_camera_off_failed",
    "call_notice_peer_lost",
    "call_notice_camera_on_failed",
    "call_notice_disconnected",
    "call_notice_expired",
    "call_notice_join_failed",
    "call_notice_mic_off_failed",
    "call_notice_mic_on_failed",
    "call_notice_no_other_camera",
    "call_notice_speaker_failed",
    "call_notice_start_failed",
    "call_notice_switch_camera_failed",
    "call_reconnecting",
    "meeting_end_ask",
    "meeting_entered",
    "meeting_floating",
    "meeting_in_progress",
    "meeting_input_hint",
    "meeting_kicked_tip",
    "meeting_leave_ask",
    "meeting_notice",
    "meeting_people",
    "meeting_quit",
    "meeting_seat",
    "meeting_seat_numbered",
    "meeting_time_left",
    "moments_empty",
    "moments_publish_album",
    "moments_publish_text",
    "pay_card_add_title",
    "pay_card_header",
    "pay_card_login",
    "pay_card_login_hint",
    "pay_card_login_missing",
    "pay_card_name",
    "pay_card_name_hint",
    "pay_card_name_missing",
    "pay_card_save",
    "pay_card_saving",
    "pay_card_tips",
    "pay_cards_add_alipay",
    "pay_cards_added",
    "pay_cards_alipay",
    "pay_cards_delete_ask",
    "pay_cards_delete_title",
    "pay_cards_deleted",
    "pay_cards_empty",
    "pay_cards_title",
    "reason_image_upload_fail",
    "short_play_back",
    "short_share_fail",
    // clang-format on
};

// The texts of the wallet, coin, premium-number, membership, minor-mode, sign-up and account screens and of
// the shared components, moved out of their code (265 keys): each has its own English and traditional
// Chinese.
const char *const kAddedAccountKeys[] = {
    // clang-format off
    "about_privacy_policy",
    "auth_hide_password",
    "auth_show_password",
    "auth_verifying",
    "auto_reply_content",
    "auto_reply_edit_title",
    "auto_reply_enable",
    "auto_reply_hint",
    "auto_reply_not_set",
    "auto_reply_saved",
    "auto_reply_vip_only",
    "bubble_astronaut",
    "bubble_carrot_bunny",
    "bubble_default",
    "bubble_ginger_cat",
    "bubble_heartbeat",
    "bubble_ice_cream",
    "bubble_in_use",
    "bubble_lamb",
    "bubble_lollipop_bear",
    "bubble_panda",
    "bubble_rainbow",
    "bubble_sleepy_puppy",
    "bubble_strawberry_bunny",
    "bubble_strawberry_cake",
    "bubble_use_now",
    "bubble_vip_only",
    "bubble_watermelon",
    "bubble_whale",
    "cancel_account_notice",
    "cancel_account_point_1",
    "cancel_account_point_2",
    "cancel_account_point_3",
    "coin_agree_first",
    "coin_all_bills",
    "coin_balance",
    "coin_balance_after",
    "coin_buy_coins",
    "coin_buy_good_number",
    "coin_buy_now",
    "coin_buy_vip",
    "coin_buying",
    "coin_my_coins",
    "coin_package_coins",
    "coin_package_no_product",
    "coin_packages",
    "coin_pay_cancelled",
    "coin_pay_coins",
    "coin_pay_failed_because",
    "coin_pay_failed_retry",
    "coin_pay_network_error",
    "coin_pay_params_empty",
    "coin_pay_pending",
    "coin_pay_submitted",
    "coin_pay_yuan",
    "coin_pick_package",
    "coin_product_id",
    "contact_search_failed",
    "find_online_meeting",
    "find_placeholder",
    "general_check_network",
    "general_close",
    "general_copied",
    "general_load_failed",
    "general_retry",
    "general_unknown_error",
    "good_number",
    "good_number_bind_group",
    "good_number_bought",
    "good_number_bound",
    "good_number_buy_failed",
    "good_number_coin_price",
    "good_number_confirm_title",
    "good_number_general",
    "good_number_group",
    "good_number_group_chats",
    "good_number_group_id_tab",
    "good_number_id_tab",
    "good_number_in_use",
    "good_number_in_use_now",
    "good_number_login_first",
    "good_number_manage",
    "good_number_no_classes",
    "good_number_no_more",
    "good_number_no_right",
    "good_number_none_available",
    "good_number_none_group",
    "good_number_none_personal",
    "good_number_personal",
    "good_number_refresh",
    "good_number_search_hint",
    "good_number_select_group",
    "good_number_square",
    "good_number_switch_failed",
    "good_number_switch_group",
    "good_number_switch_use",
    "good_number_switchable",
    "good_number_switched",
    "good_number_to_pay",
    "good_number_unbound",
    "legal_external",
    "legal_link_failed",
    "legal_read_failed",
    "license_load_failed",
    "login_code_subtitle",
    "login_code_title",
    "login_device_code_failed",
    "login_help_back",
    "login_help_unavailable",
    "login_register_new",
    "login_register_subtitle",
    "my_avatar_unavailable",
    "my_chat_bubbles",
    "my_customer_service",
    "my_qr_file_name",
    "my_qr_save_failed",
    "name_auth_bad_id",
    "name_auth_done",
    "name_auth_done_note",
    "name_auth_failed",
    "name_auth_id",
    "name_auth_id_hint",
    "name_auth_id_note",
    "name_auth_name",
    "name_auth_not_passed",
    "name_auth_passed",
    "permission_overlay_explain",
    "picker_image_filter",
    "picker_open_failed",
    "picker_pick_images",
    "picker_pick_videos",
    "picker_video_filter",
    "placeholder_coming",
    "register_finish",
    "register_in_progress",
    "register_invite_hint",
    "register_invite_subtitle",
    "register_invite_title",
    "register_password_again",
    "register_password_hint",
    "register_password_rule",
    "register_set_password",
    "route_error_page",
    "scanner_desktop_unsupported",
    "set_chat_background",
    "set_logout_ask",
    "set_youth_on",
    "shop_buy",
    "shop_goods_info",
    "shop_no_details",
    "shop_order_info",
    "utils_month_day_time",
    "video_unreadable",
    "vip_agree_first",
    "vip_agreement_link",
    "vip_badge_annual_svip",
    "vip_bar_price",
    "vip_center",
    "vip_coin_price",
    "vip_feature_settings",
    "vip_open_first",
    "vip_privilege_auto_reply",
    "vip_privilege_auto_reply_sub",
    "vip_privilege_badge",
    "vip_privilege_badge_sub",
    "vip_privilege_big_group",
    "vip_privilege_bubble_sub",
    "vip_privilege_friend_limit",
    "vip_privilege_friend_sub",
    "vip_privilege_group_sub",
    "vip_privilege_name_highlight",
    "vip_privilege_name_sub",
    "vip_privileges_header",
    "vip_user_pitch",
    "wallet_accounts_loading",
    "wallet_accounts_manage",
    "wallet_accounts_none",
    "wallet_add_alipay",
    "wallet_alipay",
    "wallet_change",
    "wallet_change_balance",
    "wallet_earnings",
    "wallet_expense",
    "wallet_filter_direction",
    "wallet_filter_title",
    "wallet_filter_wallet",
    "wallet_income",
    "wallet_income_balance",
    "wallet_income_short",
    "wallet_network_fee",
    "wallet_no_records",
    "wallet_order_no",
    "wallet_pay_password_hint",
    "wallet_pay_pending",
    "wallet_pay_plugin_missing",
    "wallet_pay_submitted",
    "wallet_read_and_agree",
    "wallet_real_name_go",
    "wallet_real_name_needed",
    "wallet_real_name_title",
    "wallet_recharge_amount",
    "wallet_recharge_amount_hint",
    "wallet_recharge_min",
    "wallet_recharge_more",
    "wallet_recommended",
    "wallet_spending",
    "wallet_submitting",
    "wallet_withdraw_account_missing",
    "wallet_withdraw_amount",
    "wallet_withdraw_amount_bad",
    "wallet_withdraw_amount_hint",
    "wallet_withdraw_arrival",
    "wallet_withdraw_auto",
    "wallet_withdraw_fee",
    "wallet_withdraw_min",
    "wallet_withdraw_min_amount",
    "wallet_withdraw_min_fee",
    "wallet_withdraw_net_positive",
    "wallet_withdraw_note",
    "wallet_withdraw_over_balance",
    "wallet_withdraw_pick_account",
    "wallet_withdraw_preview",
    "wallet_withdraw_rate",
    "wallet_withdraw_submit",
    "wallet_withdraw_submitted",
    "wallet_year_month",
    "youth_daily_limit_reached",
    "youth_disable",
    "youth_enable",
    "youth_feature_call",
    "youth_feature_coins",
    "youth_feature_good_number",
    "youth_feature_vip",
    "youth_feature_wallet",
    "youth_lock_disable",
    "youth_lock_pin_hint",
    "youth_lock_title",
    "youth_mode_disable",
    "youth_mode_enable",
    "youth_mode_off",
    "youth_mode_off_note",
    "youth_mode_on",
    "youth_mode_on_effect",
    "youth_mode_pitch",
    "youth_mode_title",
    "youth_pin_again",
    "youth_pin_digits_hint",
    "youth_pin_enter",
    "youth_pin_hint",
    "youth_pin_mismatch",
    "youth_pin_set_title",
    "youth_pin_verify_title",
    "youth_pin_wrong",
    "youth_refusal",
    "youth_rest_period",
    "youth_rest_window",
    "youth_rule_content",
    "youth_rule_content_text",
    "youth_rule_social",
    "youth_rule_social_text",
    "youth_rule_spending",
    "youth_rule_spending_text",
    "youth_rule_time",
    "youth_rule_time_text",
    "youth_usage_today",
    // clang-format on
};

// The texts of the chat, meeting, live, circle and posts screens that moved to the catalogue later.
const char *const kMovedKeys[] = {
    // clang-format off
    "browser_default_failed",
    "browser_link_invalid",
    "browser_open_failed",
    "browser_open_in",
    "call_desktop_unsupported",
    "call_user_invalid",
    "chat_background_clear_failed",
    "chat_background_restore",
    "chat_background_save_failed",
    "chat_background_set_failed",
    "chat_background_title",
    "chat_background_unreadable",
    "chat_date_full",
    "chat_date_month_day",
    "chat_emoji",
    "chat_file_preview_in_browser",
    "chat_group_number",
    "chat_history_retry",
    "chat_image_send_failed",
    "chat_keyboard",
    "chat_pending_not_stored",
    "chat_red_open",
    "chat_red_they_took_yours",
    "chat_red_took_other",
    "chat_red_took_own",
    "chat_red_you_took_theirs",
    "chat_retry",
    "chat_revoked_quote",
    "chat_safety_academy",
    "chat_send_failed_retry",
    "chat_unreadable_message",
    "chat_upload_progress",
    "chat_video_in_browser",
    "chat_view_map",
    "chat_voice_invalid",
    "circle_active_today",
    "circle_admin_introduce",
    "circle_admin_profile",
    "circle_check_in",
    "circle_check_in_days",
    "circle_check_in_gain",
    "circle_check_in_streak",
    "circle_checked_in",
    "circle_created_at",
    "circle_current_level",
    "circle_days",
    "circle_details",
    "circle_edit_description",
    "circle_edit_introduce",
    "circle_edit_profile",
    "circle_experience",
    "circle_follow_posts",
    "circle_got_it",
    "circle_introduce_label",
    "circle_member_count",
    "circle_notice_title",
    "circle_profile_label",
    "circle_publish_max_pictures",
    "circle_publish_one_video",
    "circle_quote_deleted",
    "circle_quote_label",
    "circle_read_more",
    "circle_reward_experience",
    "circle_reward_keep_going",
    "circle_reward_title",
    "circle_reward_to_next",
    "circle_switch",
    "circle_tab_all",
    "diagnostics_clipboard_failed",
    "diagnostics_copied",
    "diagnostics_copy",
    "dynamics_age",
    "dynamics_block",
    "dynamics_compressing_video",
    "dynamics_delete_post_ask",
    "dynamics_fold",
    "dynamics_processing_video",
    "dynamics_publish_failed",
    "dynamics_uncollect",
    "dynamics_upload_failed",
    "dynamics_uploading",
    "file_filter_images_videos",
    "file_pick_file",
    "file_pick_image",
    "file_pick_images_videos",
    "file_picker_unavailable",
    "general_request_error",
    "group_invite_video_blocked",
    "group_no_right",
    "group_number_label",
    "group_search_not_found",
    "group_search_number_hint",
    "group_searching",
    "kicked_by_admin",
    "live_fewer_like_this",
    "live_gift_to",
    "live_in_room_already",
    "live_notice_line",
    "live_owner_only",
    "live_pay_in_app",
    "live_recharge",
    "live_watching",
    "location_back_to_current",
    "location_back_to_shared",
    "location_current",
    "location_map_unavailable",
    "location_no_point",
    "location_no_position",
    "location_open_in_amap",
    "location_places_failed",
    "location_search_hint",
    "location_shared",
    "location_view_only",
    "location_zoom_in",
    "location_zoom_out",
    "meeting_already_in",
    "meeting_creating",
    "meeting_day_label",
    "meeting_default_name",
    "meeting_duration",
    "meeting_ended",
    "meeting_history",
    "meeting_history_detail",
    "meeting_history_empty",
    "meeting_history_search_hint",
    "meeting_in_room_already",
    "meeting_join",
    "meeting_joining",
    "meeting_minutes",
    "meeting_no_info",
    "meeting_no_nickname",
    "meeting_not_started",
    "meeting_number_copied",
    "meeting_number_hint",
    "meeting_password",
    "meeting_password_hint",
    "meeting_password_optional",
    "meeting_personal_number",
    "meeting_quick",
    "meeting_running",
    "meeting_schedule",
    "meeting_scheduled",
    "meeting_scheduling",
    "meeting_start_format",
    "meeting_start_time",
    "meeting_summary",
    "meeting_summary_of",
    "meeting_summary_time",
    "meeting_time",
    "meeting_time_must_be_later",
    "meeting_title",
    "meeting_today",
    "meeting_today_date",
    "meeting_unknown",
    "meeting_weekday_1",
    "meeting_weekday_2",
    "meeting_weekday_3",
    "meeting_weekday_4",
    "meeting_weekday_5",
    "meeting_weekday_6",
    "meeting_weekday_7",
    "message_close_notice",
    "message_new",
    "message_no_conversations",
    "message_pick_conversation",
    "message_refresh",
    "message_single_chats",
    "mic_no_device",
    "mic_no_permission",
    "my_coins",
    "my_coins_recharge",
    "my_customer_service",
    "my_good_number_buy",
    "my_good_number_manage",
    "my_pick_menu_item",
    "my_wallet_withdraw",
    "notes_hide_location",
    "notice_no_body",
    "notice_reload",
    "operate_failed",
    "pay_notice_arrival_time",
    "pay_notice_buy_good_number",
    "pay_notice_buy_time",
    "pay_notice_buy_vip",
    "pay_notice_expected_arrival",
    "pay_notice_good_number",
    "pay_notice_good_number_duration",
    "pay_notice_pay_method",
    "pay_notice_payee_account",
    "pay_notice_red_refund",
    "pay_notice_refund_reason",
    "pay_notice_vip_duration",
    "pay_notice_vip_type",
    "pay_notice_withdraw_started",
    "pay_notice_withdraw_time",
    "red_all_taken",
    "red_all_taken_suffix",
    "red_remaining_suffix",
    "red_taken_count",
    "report_cat_bad_values",
    "report_cat_bullied_me",
    "report_cat_bullied_others",
    "report_cat_dangerous",
    "report_cat_disturbing",
    "report_cat_elderly_fraud",
    "report_cat_false_ads",
    "report_cat_false_knowledge",
    "report_cat_false_news",
    "report_cat_finance_fraud",
    "report_cat_gambling",
    "report_cat_gore",
    "report_cat_illegal_ads",
    "report_cat_illegal_medical",
    "report_cat_impostor_fraud",
    "report_cat_insult",
    "report_cat_lure_fraud",
    "report_cat_minor_fraud",
    "report_cat_minor_misconduct",
    "report_cat_minor_vulgar",
    "report_cat_nudity",
    "report_cat_offline_deal",
    "report_cat_other_fraud",
    "report_cat_other_violation",
    "report_cat_political_false",
    "report_cat_political_improper",
    "report_cat_porn_link",
    "report_cat_prohibited",
    "report_cat_romance_fraud",
    "report_cat_self_harm",
    "report_cat_sell_fakes",
    "report_reason_abuse",
    "report_reason_abuse_tip",
    "report_reason_account_stolen",
    "report_reason_crime",
    "report_reason_crime_tip",
    "report_reason_fake_goods",
    "report_reason_fake_goods_tip",
    "report_reason_false_info",
    "report_reason_false_info_tip",
    "report_reason_fraud",
    "report_reason_fraud_tip",
    "report_reason_input_hint",
    "report_reason_minors",
    "report_reason_minors_tip",
    "report_reason_none_above",
    "report_reason_none_above_tip",
    "report_reason_political",
    "report_reason_political_tip",
    "report_reason_porn",
    "report_reason_porn_tip",
    "report_reason_safety",
    "report_reason_safety_tip",
    "report_reason_underage",
    "session_operate_failed",
    "share_copy_link",
    "share_link_copied",
    "share_wechat",
    "startup_failed",
    "startup_starting",
    "startup_step_app",
    "startup_step_network",
    "startup_step_preferences",
    "startup_step_window",
    "startup_step_youth_mode",
    "tab_find_hint",
    "time_days_ago",
    "time_hours_ago",
    "time_just_now",
    "time_minutes_ago",
    "uzone_location",
    "uzone_publish",
    "uzone_remind",
    "uzone_share_location",
    "uzone_thoughts_hint",
    "voice_live_chat_closed",
    "voice_live_closed",
    "voice_live_connect_failed",
    "voice_live_disconnected",
    "voice_live_invite_sent",
    "voice_live_invited_to_seat",
    "voice_live_loading",
    "voice_live_meeting_of",
    "voice_live_not_self",
    "voice_live_room_broken",
    "voice_live_seat_empty",
    "voice_live_seat_locked",
    "voice_live_seat_muted",
    "voice_live_seat_occupied",
    "voice_live_seat_taken",
    "voice_live_take_seat",
    "voice_live_time_over",
    "voice_live_unlock_seat",
    "voice_live_unmute_seat",
    "voice_play_download_refused",
    "voice_play_failed",
    "voice_play_invalid_address",
    "voice_play_start_failed",
    "voice_play_too_large",
    "voice_play_unsupported",
    "voice_record_cancel",
    "voice_record_closing_mic",
    "voice_record_file_gone",
    "voice_record_no_sound",
    "voice_record_opening_mic",
    "voice_record_save_failed",
    "voice_record_saving",
    "voice_record_send",
    "voice_record_send_failed",
    "voice_record_sending",
    "voice_record_start",
    "voice_record_start_failed",
    "voice_record_stop",
    "voice_record_too_short",
    "youth_feature_call",
    "youth_feature_live",
    // clang-format on
};

// Tells whether a key is in one of the three lists above, which means that its English must differ
// from its simplified Chinese. The lists overlap in my_customer_service and youth_feature_call;
// the first match ends the search, so the overlap does no harm. A new key with its own English
// belongs in one of these lists or in the table of the English test, otherwise that test expects
// the two texts to be equal.
bool added(const QString &key)
{
    for (const char *k : kAddedKeys)
        if (key == QLatin1String(k))
            return true;
    for (const char *k : kAddedAccountKeys)
        if (key == QLatin1String(k))
            return true;
    for (const char *k : kMovedKeys)
        if (key == QLatin1String(k))
            return true;
    return false;
}

// As a set, the keys can be compared and subtracted whatever their order. A set also swallows
// duplicates, so the tests check the sizes and the strict order of the keys separately.
QSet<QString> keySet(const MessageLookup &c)
{
    const QStringList keys = c.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace

// Fixes the size of each catalogue and the one difference between their keys. The later batches
// bring 52 + 265 + 315 - 2 = 630 keys, which makes 1558 for simplified Chinese and 1559 for the
// other two. The 52 are the rows of kAddedKeys. The sums are literals, so a key added to the data
// has to be added here as well.
TEST(L10nCatalogueData, KeySetsAndTheOneGap)
{
    // Both later batches added two keys of the same text: counted once.
    EXPECT_EQ(zh().size(), 928 + 52 + 265 + 315 - 2);
    EXPECT_EQ(tw().size(), 929 + 52 + 265 + 315 - 2);
    EXPECT_EQ(en().size(), 929 + 52 + 265 + 315 - 2);
    // Equal sizes alone would not do: one catalogue could lack a key and hold a stray one instead.
    EXPECT_EQ(keySet(tw()), keySet(en()));
    // The difference is taken in both directions. The first shows that simplified Chinese lacks
    // just my_info_account, the second that it has no key unknown to English. Other tests lean on
    // this when they look up a simplified key in the other catalogues without a null check.
    const QSet<QString> lacking = keySet(en()) - keySet(zh());
    EXPECT_EQ(lacking, QSet<QString>{QStringLiteral("my_info_account")});
    EXPECT_TRUE((keySet(zh()) - keySet(en())).isEmpty());
    // The first and last keys pin both ends of the list, so keys() has to return them in sorted
    // order.
    EXPECT_EQ(zh().keys().front(), QStringLiteral("about_app_version"));
    EXPECT_EQ(zh().keys().back(), QStringLiteral("z_vip_tip_7"));
}

TEST(L10nCatalogueData, KeysAreLowerCaseWordsInByteOrder)
{
    // A key starts with a letter and consists of words of lower-case letters and digits, joined by
    // single underscores. "set_zh_tw" matches; "set_zh_TW", "a__b" and "a_" do not. Later words
    // may start with a digit, as in names that end in a number.
    static const QRegularExpression format(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    const QStringList keys = en().keys();
    for (const QString &key : keys) {
        EXPECT_TRUE(format.match(key).hasMatch()) << key.toStdString();
        // The format sets no limit on length, so the limit of 45 characters is checked on its own.
        EXPECT_LE(key.size(), 45) << key.toStdString();
    }
    // "_" sorts after the digits: apply_circle_leader_tip_1, _10, ..., _2.
    for (qsizetype i = 1; i < keys.size(); ++i) {
        // The comparison is strict, so it rules out duplicate keys as well as a wrong order. It
        // works on the UTF-8 bytes, which keeps locale rules out of the result: digits come before
        // the underscore, and the underscore before lower-case letters.
        EXPECT_LT(keys[i - 1].toUtf8(), keys[i].toUtf8());
    }
    // The keys first differ at "1" against "2", so 10 comes before 2; a numeric sort would turn
    // them round.
    EXPECT_LT(keys.indexOf(QStringLiteral("apply_circle_leader_tip_10")),
              keys.indexOf(QStringLiteral("apply_circle_leader_tip_2")));
    EXPECT_TRUE(keySet(en()).contains(QStringLiteral("set_zh_tw")));
}

// Takes English as the base, because its keys include those of the other two, and compares the
// number of arguments of each message across the catalogues. A caller passes the same list of
// arguments whatever the language, so a translation that takes more or fewer would not fit the
// call.
TEST(L10nCatalogueData, SameParameterisedKeysWithSameArgumentCounts)
{
    int functions = 0;
    for (const QString &key : en().keys()) {
        const MessageLookup::Message *e = en().find(key);
        // Pointers are used because a braced list cannot hold references; they point at the
        // catalogues, and nothing is copied.
        for (const MessageLookup *c : {&zh(), &tw()}) {
            const MessageLookup::Message *m = c->find(key);
            // This passes over my_info_account, which simplified Chinese lacks. The test of the
            // key sets makes sure that no other key slips through here.
            if (!m) {
                continue;
            }
            EXPECT_EQ(m->argumentCount(), e->argumentCount()) << key.toStdString();
        }
        // Counted in English only, so that a key with arguments adds one and not three.
        functions += e->isFunction() ? 1 : 0;
    }
    // The meeting screen's five, the account and the chat screens, the start-up screen's two and a chat date.
    EXPECT_EQ(functions, 35 + 5 + 26 + 28 + 3);
    // The loop above only shows that the catalogues agree with each other. These three lines tie
    // the counts to fixed numbers, so a change made alike in all the catalogues is noticed too.
    EXPECT_EQ(en().find(QStringLiteral("long_click_msg_forward_title"))->argumentCount(), 2);
    EXPECT_EQ(en().find(QStringLiteral("z_red_detail_tip_2"))->argumentCount(), 2);
    EXPECT_EQ(en().find(QStringLiteral("live_people"))->argumentCount(), 1);
}

// Splits the simplified keys into two groups. Those in the table below or in the lists of added
// keys must differ from English; all the others must be the same string in both, which means that
// the English catalogue carries the Chinese text there. The count at the end keeps a key from
// moving between the groups unnoticed.
TEST(L10nCatalogueData, EnglishDiffersFromSimplifiedOnlyInItsOwnRows)
{
    struct Row {
        const char *key;
        const char *en;
        const char *zh;
    };
    // The texts are compared to the character, with their odd spellings and blanks. A row may be
    // Chinese on both sides: contact_select_chat_tip has 选择 twice in the English catalogue, and
    // permissions_location_scan_tip differs only by the full stop at its end. Correcting a text in
    // the data therefore means correcting it here too.
    const Row rows[] = {
        {"cancel", "Cancel", "取消"},
        {"complete", "Save", "完成"},
        {"contact_select_chat_tip", "请选择选择聊天", "请选择聊天"},
        {"my_address_manage", "Address Management", "地址管理"},
        {"my_cart", "Shopping Cart", "购物车"},
        {"my_daily_checkin", "Daily Check-in", "每日签到"},
        {"my_order", "My Orders", "我的订单"},
        {"my_system_settings", "System Settings", "系统设置"},
        {"my_wallet", "My Wallet", "我的钱包"},
        {"permissions_location_scan_tip", "定位权限申请:用于获取用户位置信息或查找附近",
         "定位权限申请:用于获取用户位置信息或查找附近."},
        {"save", "Save", "保存"},
        {"select_time", "Select time", "选择时间"},
        {"set_about", "About Us", "关于我们"},
        {"set_account", "Account and Security", "账号与安全"},
        {"set_account_tip_pay_pwd", "Security password", "安全密码"},
        {"set_account_tip_pay_pwd_action", "Set", "设置"},
        {"set_feedback", "Feedback", "意见反馈"},
        {"set_font", "font size", "字体大小"},
        {"set_font_standard", "standard", "标准"},
        {"set_font_tip_1", "Font Preview Size ", "预览字体大小"},
        {"set_font_tip_2", "Drag the slider below to set the font size", "拖动下面的滑块，可设置字体大小"},
        {"set_font_tip_3",
         "After setting, the font size of chat and Moments will be changed. If there are any problems or "
         "opinions "
         "during use, please provide feedback",
         "设置后，会改变聊天和朋友圈的字体大小。如果在使用过程中存在问题或意见，可意见反馈"},
        {"keychain_login_not_kept",
         "The system keychain cannot be reached, so this sign-in will not be remembered. You will need to "
         "sign in "
         "again next time.",
         "无法访问系统钥匙串，本次登录不会被记住，下次启动需要重新登录"},
        {"set_language", "Language settings", "语言设置"},
        {"set_language_select_language_tip", "Choose language", "选择语言"},
        {"set_logout", "Log Out", "退出登录"},
        {"set_name", "setting", "设置"},
        {"set_notice", "message notification", "消息通知"},
        {"set_privacy", "Privacy settings", "隐私设置"},
        {"set_switch_account", "Switch accounts", "切换账号"},
        {"set_theme", "Dark Mode", "深色模式"},
        {"set_theme_system", "Follow system settings", "跟随系统设置"},
        {"set_theme_system_tip",
         "Activate the first synchronization switch between deep/shallow modes based on system settings",
         "开启首根据系统设置同步切换深/浅模式"},
    };
    // Gathered while the rows are checked, so that the loop over all keys below can tell which
    // ones the table covers.
    QSet<QString> tableKeys;
    for (const Row &row : rows) {
        tableKeys.insert(QString::fromLatin1(row.key));
        EXPECT_EQ(text(en(), row.key), QString::fromUtf8(row.en)) << row.key;
        EXPECT_EQ(text(zh(), row.key), QString::fromUtf8(row.zh)) << row.key;
    }
    // Checked by itself, because the loop below walks the simplified keys and so does not reach
    // this one.
    EXPECT_EQ(text(en(), "my_info_account"), QStringLiteral("账号"));
    EXPECT_EQ(text(en(), "set_font_tip_1").size(), 18); // the trailing blank is part of the text

    // Counts the keys whose English and simplified texts are equal.
    int same = 0;
    for (const QString &key : zh().keys()) {
        // Both sides receive the same A and B, so messages with placeholders are compared in
        // filled-in form and only their wording can make them differ.
        const QString z = zh().find(key)->apply({QStringLiteral("A"), QStringLiteral("B")});
        const QString e = en().find(key)->apply({QStringLiteral("A"), QStringLiteral("B")});
        // A table row or added key whose English falls back to the Chinese text fails here.
        if (tableKeys.contains(key) || added(key)) {
            EXPECT_NE(z, e) << key.toStdString();
        } else {
            EXPECT_EQ(z, e) << key.toStdString();
            ++same;
        }
    }
    // That is 895 keys. Together with the 33 rows of the table and the 630 added keys they make
    // 1558, the whole simplified catalogue. A new row in the table for an old key lowers the
    // number by one; a key added through the lists leaves it as it is.
    EXPECT_EQ(same, 928 - 33);
    for (const char *latin : {"set_en", "z_vip_tip_1"}) {
        EXPECT_EQ(text(en(), latin), text(zh(), latin));
    }
    // Fixed texts for the language names. The simplified catalogue shows "English" in English, but
    // names traditional Chinese in simplified characters.
    EXPECT_EQ(text(zh(), "set_en"), QStringLiteral("English"));
    EXPECT_EQ(text(zh(), "set_zh"), QStringLiteral("简体中文"));
    EXPECT_EQ(text(zh(), "set_zh_tw"), QStringLiteral("繁体中文"));
}

// Pins simplified texts character by character, then messages filled with arguments. Unusual
// details are part of what is expected, such as the blank in "用户 已被顶下线", the full-width and
// half-width commas and the key spelled "comtent". A tidied text or key would fail here.
TEST(L10nCatalogueData, SimplifiedTextsTheScreensRelyOn)
{
    const std::pair<const char *, const char *> rows[] = {
        {"time_before_dawn", "凌晨"},
        {"time_less_one_minute", "<1分钟"},
        {"general_group_at", "[有人@你]"},
        {"msg_revoke_tip_5", "撤回了您的一条消息"},
        {"kickout_prompt_comtent_duplicate_login",
         "账号已在其它设备登录，当前会话已断开，请退出后重新登录！"},
        {"error_30004", "安全内容检查不合法"},
        {"error_40006", "用户 已被顶下线"},
        {"error_default", "其他错误"},
        {"set_theme_system_tip", "开启首根据系统设置同步切换深/浅模式"},
        {"agreement_dialog_confirm", "已阅读并同意"},
        {"dynamics_note_comment_loading", "—— 正在加载 ——"},
        {"reason_describe_detail_hint", "详细描述举报内容"},
        {"dynamics_privacy_see_no", "只给谁看"},
    };
    for (const auto &[key, expected] : rows) {
        EXPECT_EQ(text(zh(), key), QString::fromUtf8(expected)) << key;
    }
    // Arguments fill the placeholders by number: 12 goes to the first and 3 to the second. The two
    // blanks between the parts belong to the text.
    EXPECT_EQ(
        zh().find(QStringLiteral("circle_desc_cont"))->apply({QStringLiteral("12"), QStringLiteral("3")}),
        QStringLiteral("关注12  帖子3"));
    // This text has a full-width comma, while the next one has a half-width comma; both are kept
    // as they are.
    EXPECT_EQ(
        zh().find(QStringLiteral("z_red_detail_tip_2"))->apply({QStringLiteral("1"), QStringLiteral("2")}),
        QStringLiteral("领取1个，剩余2元"));
    EXPECT_EQ(zh().find(QStringLiteral("z_red_detail_tip_6"))->apply({QStringLiteral("5")}),
              QStringLiteral("5个红包,已抢完"));
    // Only the 2 is passed in. The 3 after the slash is written in the text itself, so a different
    // maximum would need a change to the catalogue.
    EXPECT_EQ(zh().find(QStringLiteral("live_add_admin_tip_2"))->apply({QStringLiteral("2")}),
              QStringLiteral("已设置管理员(2/3)"));
    // Looks for a real line break, so an escape left unread in the data, a backslash followed by
    // n, would not pass.
    EXPECT_TRUE(text(zh(), "chat_group_info_set_admin_tip").contains(u'\n'));
}

// Texts of two lines are whole in every catalogue, the second line included.
TEST(L10nCatalogueData, TwoLineTextsKeepTheirSecondLine)
{
    // Holds a reference, so each row reads the catalogue itself. The second line of each text
    // starts with a blank, and English expects the same Chinese text as the simplified catalogue.
    const struct {
        const MessageLookup &catalogue;
        const char *expected;
    } cases[] = {
        {zh(), "拍摄和录音权限：用于拍照或录视频；\n 存储权限：用了存储拍的照片或视频;"},
        {en(), "拍摄和录音权限：用于拍照或录视频；\n 存储权限：用了存储拍的照片或视频;"},
        {tw(), "拍攝和錄音權限：用於拍照或錄視頻；\n 存儲權限：用了存儲拍的照片或視頻;"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(c.catalogue, "permissions_storage_and_camera"), QString::fromUtf8(c.expected))
            << c.catalogue.localeName().toStdString();
    }
}

// Covers the traditional texts that do not follow from converting the simplified ones character by
// character: first those with a wording of their own, then those that are equal to the simplified
// text.
TEST(L10nCatalogueData, TraditionalRewrittenRowsAndLeftSimplified)
{
    // Some of these rows mix scripts or terms, and they are expected just so. The text of
    // feedback_reporting_hit turns to simplified characters after its first one, and the login
    // message has both 登入 and 登陸. The row for my_info_account has no simplified counterpart to
    // convert from.
    const std::pair<const char *, const char *> rewritten[] = {
        {"change_pay_pwd_tip_confirm", "請再次填寫安全密碼以確認"},
        {"change_pay_pwd_tip_modify", "請輸入當前安全密碼"},
        {"change_pay_pwd_tip_set", "請設置安全密碼，用於支付驗證"},
        {"change_pay_pwd_title_modify", "修改安全密碼"},
        {"change_pay_pwd_title_set", "設置安全密碼"},
        {"contact_select_chat_tip", "請選擇選擇聊天"},
        {"dynamics_reviewer_tip_1", "稽核中"},
        {"feedback_reporting_hit", "請填写具体情况说明"},
        {"group_add_search_tip", "通過搜尋群聊加入群聊"},
        {"kickout_prompt_comtent_duplicate_login",
         "帳號已在其它設備登入，當前會話已斷開，請退出後重新登陸！"},
        {"pay_pwd_please_set_first", "請先設置安全密碼"},
        {"reason_describe_detail", "請盡可能地描述事情經過"},
        {"reason_image_submit_hint", "請上傳圖片資料"},
        {"set_font_tip_3",
         "設置後，會改變聊天和朋友圈的字體大小。如果在使用過程中存在問題或意見，可反饋Lumvex團隊"},
        {"set_name", "設定"},
        {"switch_account_tip", "切換帳號與當前登入帳號一致，無需切換"},
        {"my_info_account", "賬號"},
    };
    for (const auto &[key, expected] : rewritten) {
        EXPECT_EQ(text(tw(), key), QString::fromUtf8(expected)) << key;
    }
    // Traditional and simplified must give the same string for these keys. For time_before_dawn,
    // 凌晨, the two scripts do not differ anyway.
    for (const char *key :
         {"z_send_red_title", "z_my_wallet_tip_8", "z_my_wallet_tip_9", "z_my_wallet_tip_10", "live_audience",
          "time_before_dawn", "login_dialog_content", "vip_tip_16", "apply_circle_leader_tip_21",
          "circle_leader_tip_26", "error_30004", "release"}) {
        EXPECT_EQ(text(tw(), key), text(zh(), key)) << key;
    }
    // Equality alone does not show which script is used. This pins simplified characters: 码 would
    // be 碼 in traditional writing.
    EXPECT_TRUE(text(tw(), "z_my_wallet_tip_8").contains(QStringLiteral("支付密码")));
}

// A converted text replaces each character by one other, so it keeps its length. The first part
// pins sample texts, including characters whose traditional form depends on the word. The second
// compares the lengths for the remaining fixed texts, where a lost, added or reworded part would
// show.
TEST(L10nCatalogueData, TraditionalConversionKeepsWordingAndLength)
{
    // The rows also fix the choice of words: here "account" is 賬號, while the rewritten login
    // message in the test above has 帳號.
    const std::pair<const char *, const char *> converted[] = {
        {"long_click_msg_replay", "回復"},            // 复 in 回复
        {"long_click_msg_copy", "複製"},              // 复制
        {"agreement_dialog_confirm", "已閱讀並同意"}, // 并 in 阅读并同意
        {"general_multi_forward_desc", "合併消息"},   // 并 in 合并
        {"chat_bidirectional_revoke_not_friend", "不是好友關係，無法發送消息"},
        {"general_system_desc", "系統通知"},
        {"edit_friend_remark_title", "備註"},
        {"set_account_tip_1", "賬號"},
        {"set_account_tip_3", "登錄密碼"}, // 登录 stays the same word
        {"reason_describe_detail_hint", "詳細描述舉報內容"},
        {"set_font", "字體大小"},
    };
    for (const auto &[key, expected] : converted) {
        EXPECT_EQ(text(tw(), key), QString::fromUtf8(expected)) << key;
    }
    // Texts with a wording of their own, which are left out of the comparison of lengths. For
    // example, message_refresh has four characters, 重新整理, against two in 刷新.
    const QStringList reworded{QStringLiteral("feedback_reporting_hit"),
                               QStringLiteral("set_font_tip_3"),
                               QStringLiteral("kickout_prompt_comtent_duplicate_login"),
                               QStringLiteral("contact_select_chat_tip"),
                               QStringLiteral("reason_describe_detail"),
                               QStringLiteral("reason_image_submit_hint"),
                               QStringLiteral("group_add_search_tip"),
                               QStringLiteral("dynamics_reviewer_tip_1"),
                               QStringLiteral("message_refresh")};
    for (const QString &key : zh().keys()) {
        const MessageLookup::Message *z = zh().find(key);
        // Messages with arguments are left out because apply is called without any below. The
        // prefix covers the change_pay_pwd_ rows rewritten in the test before. The rewritten
        // set_name is not left out, since 設定 and 设置 are both two characters long. A newly reworded
        // text of another length must be added to these exceptions.
        if (z->isFunction() || reworded.contains(key) || key.startsWith(QStringLiteral("change_pay_pwd_")) ||
            key == u"pay_pwd_please_set_first" || key == u"switch_account_tip") {
            continue;
        }
        // The lookup in the traditional catalogue needs no null check, because its keys include
        // all the simplified ones.
        EXPECT_EQ(tw().find(key)->apply({}).size(), z->apply({}).size()) << key.toStdString();
    }
}

// Checks the three lists of added keys in all the catalogues: the key must exist in simplified
// Chinese, the traditional text must have the same length, and the English text must be free of
// Chinese characters. The table after the loop then pins selected traditional texts.
TEST(L10nCatalogueData, AddedScreenTextsAreInTheThreeLanguages)
{
    // The lists are joined into one. The two keys that occur in two lists are simply checked
    // twice.
    std::vector<const char *> keys(std::begin(kAddedKeys), std::end(kAddedKeys));
    keys.insert(keys.end(), std::begin(kAddedAccountKeys), std::end(kAddedAccountKeys));
    keys.insert(keys.end(), std::begin(kMovedKeys), std::end(kMovedKeys));
    for (const char *key : keys) {
        const QString z = text(zh(), key);
        // ASSERT ends the test at the first missing key, since the length of the marker would say
        // nothing about the translation.
        ASSERT_NE(z, QStringLiteral("<missing>")) << key;
        // Taiwan says 重新整理 where the mainland says 刷新.
        if (std::strcmp(key, "message_refresh") != 0)
            EXPECT_EQ(text(tw(), key).size(), z.size()) << key;
        // The range covers the common Chinese characters, so one left over in an English text is
        // found. Punctuation such as full-width commas lies outside it and is not reported.
        EXPECT_FALSE(text(en(), key).contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
            << key << " has English";
    }
    // The table reaches beyond the lists: short_play_more_1 and circle_change, for instance, are
    // in none of them. Exact texts are needed because a simplified text left in the traditional
    // catalogue would have the right length and pass the loop.
    const std::pair<const char *, const char *> traditional[] = {
        {"call_reconnecting", "網絡波動，正在重連…"},
        {"moments_empty", "還沒有動態"},
        {"short_share_fail", "分享失敗"},
        {"short_play_more_1", "選集"},
        {"short_play_more_2", "更多短劇"},
        {"short_play_more_5", "追劇"},
        {"circle_change", "切換"},
        {"dynamics_publish_circle", "發布"},
        {"youth_feature_call", "音視訊通話"},
        {"name_auth_passed", "實名認證通過"},
        {"wallet_withdraw_submitted", "提現申請已提交，等待後台審核"},
        {"cancel_account_point_3", "3.確認已知帳號被註銷後，將不可被找回。"},
        {"coin_pay_params_empty", "支付參數為空"},
        {"message_refresh", "重新整理"},
        {"report_reason_account_stolen", "此帳號可能被盜用了"},
        {"voice_live_seat_locked", "該麥已上鎖"},
        {"chat_background_title", "聊天背景"},
    };
    for (const auto &[key, expected] : traditional)
        EXPECT_EQ(text(tw(), key), QString::fromUtf8(expected)) << key;
}

// Checks traditional messages with their arguments filled in, which the comparison of lengths
// leaves out. The expected strings show both the wording and the place of each argument.
TEST(L10nCatalogueData, TraditionalFunctions)
{
    // The arguments are given in the order of the placeholders: with 甲 and 乙 the invitation reads
    // "甲邀請了乙進群", so swapping them would change who invited whom.
    struct Case {
        const char *key;
        QStringList args;
        const char *expected;
    };
    // Arguments are put in as ready text. The amount "10.00" arrives with its decimals, and the
    // currency sign comes from the catalogue; in the same way 1小時 brings its own unit.
    const Case cases[] = {
        {"contact_group_operate_admin_limit", {"2"}, "還可以設置2名管理員"},
        {"contact_invite_invite_group", {"甲", "乙"}, "甲邀請了乙進群"},
        {"dynamics_note_comment_expand", {"3"}, "展開3條回復"},
        {"general_apply_group", {"4"}, "[4條進群申請]"},
        {"group_member_mute_time_compute", {"1小時"}, "約1小時後解除禁言"},
        {"group_transfer_owner_dialog_tip", {"乙"}, "您確定要將群主身份轉讓給乙嗎？"},
        {"long_click_msg_forward_title", {"A", "B"}, "A和B的聊天記錄"},
        {"search_all_chat_history_count", {"7"}, "7條相關的聊天記錄"},
        {"youth_usage_today", {"3", "117"}, "今日已使用 3 分鐘，剩餘 117 分鐘"},
        {"wallet_year_month", {"2026", "5"}, "2026年5月"},
        {"wallet_withdraw_min_amount", {"10.00"}, "單筆提現最小金額為¥10.00"},
        // shared with zh: the simplified text stays
        {"circle_desc_cont", {"3", "5"}, "关注3  帖子5"},
        {"z_red_detail_tip_6", {"5"}, "5个红包,已抢完"},
        {"z_red_detail_tip_2", {"1", "2"}, "领取1个，剩余2元"},
        {"live_mic_set_title", {"2"}, "2号麦位管理"},
    };
    for (const Case &c : cases) {
        // The result of find is used directly, so each key in the table must exist in the
        // traditional catalogue.
        EXPECT_EQ(tw().find(QString::fromLatin1(c.key))->apply(c.args), QString::fromUtf8(c.expected))
            << c.key;
    }
}

} // namespace catalogue_data_test
