#pragma once
// The audio sender of a first-generation send stream: reports a lost
// connection to its stream and puts the audio socket into a voice flow of the
// quality-of-service functions while audio runs.
#include <mutex>

#include "lmc1/audio_proto.h"
#include "platform/qos.h"

namespace Lumacast2 {

class SendScreenStreamToV1;

class MyAudioProto : public AudioProto {
 public:
  // qos: the function table (entries may be null: no flow then).
  explicit MyAudioProto(SendScreenStreamToV1* stream,
                        const lumacast::platform::QosFunctions* qos = &lumacast::platform::qosFunctions());
  ~MyAudioProto() override;

  void OnConnectClose() override;
  void SetQoS(bool on);
  bool HasQosFlow() {
    std::lock_guard<std::mutex> guard(m_QosLock);
    return m_QosFlowId != 0;
  }

 private:
  SendScreenStreamToV1* m_pStream;
  const lumacast::platform::QosFunctions* m_pQos;
  std::mutex m_QosLock;
  lumacast::platform::QosHandle m_QosHandle = 0;
  lumacast::platform::QosFlowId m_QosFlowId = 0;
};

}  // namespace Lumacast2
