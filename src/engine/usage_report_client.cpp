/*
 * Keeps a property identifier and announces its changes, while the two send calls discard their
 * arguments; the first identifier comes from a macro that the build may define beforehand.
 */
#include "engine/usage_report_client.h"

#ifndef LUMACAST_ANALYTICS_PROPERTY_ID
#define LUMACAST_ANALYTICS_PROPERTY_ID "UA-100000000-1"
#endif

QString UsageReportClient::defaultTrackingId() { return QStringLiteral(LUMACAST_ANALYTICS_PROPERTY_ID); }

UsageReportClient::UsageReportClient(QObject* parent) : UsageReportClient(defaultTrackingId(), parent) {}

UsageReportClient::UsageReportClient(const QString& trackingId, QObject* parent)
    : QObject(parent), trackingId_(trackingId) {}

UsageReportClient::~UsageReportClient() = default;

void UsageReportClient::setTrackingId(const QString& id) {
  // An equal identifier emits nothing, so a two-way QML binding settles here.
  if (id == trackingId_) return;
  trackingId_ = id;
  emit trackingIdChanged();
}

void UsageReportClient::sendScreenView(const QString&) {}

void UsageReportClient::sendEvent(const QString&, const QString&, const QString&, int) {}
