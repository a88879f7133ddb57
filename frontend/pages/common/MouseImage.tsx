// The product picture, tilting after the pointer. Shown by the key page, the
// performance page and the settings page.
import { useDeviceState } from "../../context/DeviceContext";
import { getProductImage } from "../../context/deviceIdentity";
import { TiltCard } from "./TiltCard";

export function MouseImage() {
  const { deviceId, mouseColor } = useDeviceState("deviceId", "mouseColor");
  const source = getProductImage(deviceId, mouseColor);
  return (
    <TiltCard value={10}>
      <div className="q5_mouse_box" style={{ position: "relative", width: 252, height: 476 }}>
        {source ? (
          <img
            className="mouse_body"
            src={source}
            alt="Mouse Body"
            draggable={false}
            style={{ position: "absolute", height: 452, top: 6, left: -1 }}
          />
        ) : null}
      </div>
    </TiltCard>
  );
}
