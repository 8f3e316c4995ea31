/*
 * Holds at most one voice flow for the audio socket: SetQoS(true) creates a handle and then the
 * flow, SetQoS(false) undoes both, and the destructor does so once the threads have stopped.
 */
#include "lmc1/my_audio_proto.h"

#include "lmc1/send_screen_stream_to_v1.h"

namespace plat = lumacast::platform;

namespace Lumacast2 {

MyAudioProto::MyAudioProto(SendScreenStreamToV1* stream, const plat::QosFunctions* qos)
    : m_pStream(stream), m_pQos(qos) {}

MyAudioProto::~MyAudioProto() {
  StopThreads();
  SetQoS(false);
}

void MyAudioProto::OnConnectClose() {
  if (m_pStream) m_pStream->OnAudioDisconnect();
  AudioProto::OnConnectClose();
}

void MyAudioProto::SetQoS(bool on) {
  std::lock_guard<std::mutex> guard(m_QosLock);
  if (on) {
    if (!m_pQos || !m_pQos->createHandle) return;
    // An existing handle or flow is kept, so switching on twice adds nothing.
    if (m_QosHandle == 0 && !m_pQos->createHandle(&m_QosHandle)) return;
    if (m_QosFlowId == 0 && m_pQos->addSocketToFlow)
      m_pQos->addSocketToFlow(m_QosHandle, GetSocket(), plat::kQosTrafficVoice, plat::kQosNonAdaptiveFlow,
                              &m_QosFlowId);
    return;
  }
  // The flow belongs to the handle, so it is removed before the handle closes.
  if (m_QosFlowId != 0 && m_pQos && m_pQos->removeSocketFromFlow)
    m_pQos->removeSocketFromFlow(m_QosHandle, plat::kInvalidSocket, m_QosFlowId, 0);
  m_QosFlowId = 0;
  if (m_QosHandle != 0 && m_pQos && m_pQos->closeHandle) m_pQos->closeHandle(m_QosHandle);
  m_QosHandle = 0;
}

}  // namespace Lumacast2
