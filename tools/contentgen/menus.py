"""The scenes around the gameplay: splash, main menu, shop, level select, loading, bicycles."""

from scenegen import (bind, button, canvas_scaler, comp, curve, image, inst, label, modal, obj,
                      rect, scene_file, stretch)

SC = "/SceneController"
COMMON = "templates/common.json"

OPTION_BUTTONS = ["PrivacyButton", "MoreGamesButton", "QuitButton"]

# Anchors: the point of the screen (or of the parent) a widget keeps its distance to.
TOP_LEFT, TOP, TOP_RIGHT = [0, 0], [0.5, 0], [1, 0]
LEFT, RIGHT = [0, 0.5], [1, 0.5]
BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT = [0, 1], [0.5, 1], [1, 1]

BLUE = "#3C6FB4"
GREEN = "#3FA34D"
GREY = "#5A5F66"
DARK = "#1E2329E6"
GOLD = "#E0B020"
RED = "#C0392B"


def common_file():
    """Clips shared by the scenes and the small UI templates."""
    clips = [("ClickClip", 0.2), ("MenuMusicClip", 60), ("AchievementClip", 1.0),
             ("LevelCompleteClip", 2.5), ("LevelFailClip", 2.0), ("TimesUpClip", 2.0),
             ("PressureBrakeClip", 1.2), ("EngineClip", 4.0), ("TrafficClip", 30)]
    assets = [{"name": n, "kind": "AudioClip", "length": length} for n, length in clips]
    templates = {
        # A message line that the screens write short notices into.
        "MsgText": label("MsgText", [340, 620, 600, 40, BOTTOM], "", 26, "#FFE066"),
        # A panel that tells that no rewarded video can be shown now.
        "VideoNotAvailable": modal("VideoNotAvailable", [390, 210, 500, 300], DARK, [
            label("Text", [410, 260, 460, 80], "暂时没有可观看的视频", 30),
        ], active=False),
    }
    return scene_file(assets=assets, templates=templates)


def sound_manager(effects, music, sliders=None, extra=None):
    """The scene's SoundManager with its sources as children."""
    children = []
    fields = {"_AudioSources": [], "_MusicAudioSources": []}
    for name, clip, loop in effects:
        children.append(obj(name, [comp("AudioSource", clip=clip, loop=loop)]))
        fields["_AudioSources"].append({"m_AudioSource": "./" + name, "maxVolume": 1.0})
    for name, clip in music:
        children.append(obj(name, [comp("AudioSource", clip=clip, loop=True,
                                        playOnAwake=True)]))
        fields["_MusicAudioSources"].append({"m_AudioSource": "./" + name, "maxVolume": 0.6})
    if effects:
        fields["SoundAudioSource"] = "./" + effects[0][0]
    if music:
        fields["MusicAudioSource"] = "./" + music[0][0]
    if sliders:
        fields["SoundsSlider"], fields["MusicSlider"] = sliders
    fields.update(extra or {})
    return obj("SoundManager", [comp("SoundManager", **fields)], children)


# ---- splash --------------------------------------------------------------------------


def splash(content, idx):
    objects = [
        obj("SceneController", [comp("SceneController", MainMenuSceneNo=idx["MainMenu"])],
            keepAcrossLoads=True),
        obj("AdController", [comp("AdController", pingce=False)], keepAcrossLoads=True),
        obj("Splash", [comp("SplashController")]),
        obj("Canvas", [canvas_scaler()], [
            obj("Background", [stretch(), comp("Image", color="#1D3557")]),
            label("Title", [340, 220, 600, 120], "城市公交司机", 72),
            label("Subtitle", [340, 340, 600, 50], "开着巴士穿行城市", 30),
            obj("Wheel", [rect(610, 480, 60, 60), comp("Image", color="#F1FAEE"),
                          comp("LoadingWheel")]),
        ]),
    ]
    return scene_file("Splash", objects=objects)


# ---- main menu -----------------------------------------------------------------------


def main_menu(content, idx):
    menu = "Menu"

    def m(op, arg=None):
        return [bind(menu, "MainMenuController", op, arg)]

    # Each icon is a tile with the advertised game's title, lettered by the window; the
    # object's name is the address a tap opens.
    icons, icon_assets = [], []
    for i, icon in enumerate(content["icons"]):
        colour = ["#E76F51", "#2A9D8F", "#C9A227", "#8E7CC3"][i % 4]
        tile = "GameIcon%d" % i
        icon_assets.append({"name": tile, "kind": "Texture", "width": 128, "height": 128,
                            "color": colour, "pattern": "sign", "text": icon["title"]})
        icons.append(obj(icon["url"], [stretch(), comp("Image", sprite=tile), comp("Button")],
                         active=(i == 0)))
    from backdrop import ASSETS, PARTS, backdrop  # after gameplay, which imports this file

    objects = [
        sound_manager([("Click", "ClickClip", False)], [("Music", "MenuMusicClip")],
                      ["Canvas/Settings/SoundsSlider", "Canvas/Settings/MusicSlider"]),
        obj(menu, [comp("MainMenuController", SettingScreen="Canvas/Settings",
                        ExitScreen="Canvas/Exit", OptionsPanel="Canvas/Options")]),
        obj("Canvas", [canvas_scaler()], [
            # A light shade over the live backdrop, so that the title and buttons read.
            obj("Background", [stretch(), comp("Image", color="#1B2A3340")]),
            label("Title", [340, 80, 600, 100], "城市公交司机", 64),
            button("PlayButton", [490, 300, 300, 90], m("Play"), "开始游戏", GREEN),
            button("SettingsButton", [490, 410, 300, 70], m("Settings", False), "设置"),
            button("BicycleButton", [490, 500, 300, 70],
                   [bind(SC, "SceneController", "GotoScene", idx["BicycleSelection"])],
                   "自行车"),
            button("OptionsButton", [30, 620, 80, 80, BOTTOM_LEFT], m("ShowOptionsPanel"), "≡",
                   GREY),
            # The column slides out to the left and its buttons go when it closes; it
            # comes back, buttons first, when it opens.
            obj("Options", [rect(30, 330, 260, 280, BOTTOM_LEFT),
                            comp("Animator", parameters=[
                                {"name": "ShouldOpen", "type": "bool", "default": True}],
                                states=[{"name": "Open", "length": 0.25, "curves": [
                                    curve("", "position.x", [[0, -300], [0.25, 0]])] + [
                                    curve(b, "active", [[0, 1]]) for b in OPTION_BUTTONS]},
                                    {"name": "Closed", "length": 0.25, "curves": [
                                        curve("", "position.x", [[0, 0], [0.25, -300]])] + [
                                        curve(b, "active", [[0, 1], [0.25, 0]])
                                        for b in OPTION_BUTTONS]}],
                                transitions=[
                                    {"from": "Open", "to": "Closed", "conditions": [
                                        {"param": "ShouldOpen", "mode": "ifNot"}]},
                                    {"from": "Closed", "to": "Open", "conditions": [
                                        {"param": "ShouldOpen", "mode": "if"}]}])],
                children=[
                    button("PrivacyButton", [40, 340, 240, 60], m("Privacy"), "隐私政策", GREY),
                    button("MoreGamesButton", [40, 410, 240, 60], m("moregame"), "更多游戏",
                           GREY),
                    # Asks first: the exit confirmation's own button leaves.
                    button("QuitButton", [40, 480, 240, 60],
                           [bind("Canvas/Exit", "ActiveSwitch", "Show")], "退出", GREY),
                ]),
            # The shown icon swells and settles at each change.
            obj("GameIcons", [rect(1150, 20, 110, 110, TOP_RIGHT),
                              comp("SetRandomGameIcons", delay=content["iconDelay"]),
                              comp("Animator", parameters=[
                                  {"name": "trigger", "type": "trigger"}],
                                  states=[{"name": "Idle"}, {"name": "Pulse", "length": 0.5,
                                          "curves": [curve("", "scale", [
                                              [0, 1], [0.2, 1.25], [0.5, 1]])]}],
                                  transitions=[
                                      {"from": "any", "to": "Pulse", "conditions": [
                                          {"param": "trigger", "mode": "if"}]},
                                      {"from": "Pulse", "to": "Idle", "exitTime": 1.0}])],
                icons),
            modal("Settings", [340, 160, 600, 400], DARK, [
                label("Title", [340, 180, 600, 60], "设置", 40),
                label("SoundsLabel", [380, 270, 160, 50], "音效", 28),
                obj("SoundsSlider", [rect(560, 270, 320, 50),
                                     comp("Slider", minValue=0, maxValue=1, value=1,
                                          onValueChanged=[bind("SoundManager", "SoundManager",
                                                               "OnSoundValueChanged")])]),
                label("MusicLabel", [380, 350, 160, 50], "音乐", 28),
                obj("MusicSlider", [rect(560, 350, 320, 50),
                                    comp("Slider", minValue=0, maxValue=1, value=1,
                                         onValueChanged=[bind("SoundManager", "SoundManager",
                                                              "OnMusicValueChanged")])]),
                button("CloseButton", [540, 460, 200, 70], m("Settings", True), "关闭"),
            ], active=False),
            modal("Exit", [390, 210, 500, 300], DARK, extra=[comp("ActiveSwitch")], children=[
                label("Question", [410, 240, 460, 80], "确定要退出游戏吗?", 32),
                button("YesButton", [420, 400, 200, 70], m("DoExit"), "退出", RED),
                button("NoButton", [660, 400, 200, 70], m("DontExit"), "继续玩"),
            ], active=False),
            modal("Consent", [240, 120, 800, 480], "#1B1F24F2", extra=[comp("UserConsent")],
                  children=[
                label("Title", [240, 150, 800, 60], "用户协议与隐私政策", 38),
                label("Body", [290, 230, 700, 180],
                      "我们重视您的隐私。请阅读隐私政策, 了解我们如何保存游戏进度与设置。", 26),
                button("PolicyButton", [300, 480, 300, 80],
                       [bind("Canvas/Consent", "UserConsent", "PrivacyPolicy")], "隐私政策",
                       GREY),
                button("OkButton", [680, 480, 300, 80],
                       [bind("Canvas/Consent", "UserConsent", "Ok")], "同意", GREEN),
            ]),
        ]),
    ]
    # The backdrop goes last: the menu's own objects keep their places in the file.
    return scene_file("MainMenu", imports=[COMMON, PARTS], assets=ASSETS + icon_assets,
                      objects=objects + backdrop())


# ---- vehicle shop --------------------------------------------------------------------


def vehicle_shop(content):
    vehicles = content["vehicles"]
    shop = "Shop"

    def s(op, arg=None):
        return [bind(shop, "VehicleSelection", op, arg)]

    assets = [{"name": "ShowroomFloor", "kind": "Material", "color": "#8D99AE"}]
    showroom, cards = [], []
    for i, v in enumerate(vehicles):
        assets.append({"name": "ShopBody%d" % i, "kind": "Material", "color": v["color"]})
        x = i * 16
        showroom.append(obj("Vehicle%d" % i, [comp("Renderer", material="ShopBody%d" % i,
                                                   mesh="box", size=[4, 4, 12])],
                            [obj("CameraPoint", position=[9, 5, 15])],
                            position=[x, 2, 0]))
        cards.append(button("Vehicle%d" % i, [140 + i * 210, 560, 190, 120, BOTTOM],
                            s("vehicleBtnAction", i), v["name"], v["color"], [
                                image("New", [150 + i * 210, 565, 50, 30], GOLD, active=False),
                                image("Lock", [290 + i * 210, 565, 30, 30], "#222222"),
                            ]))
    rating_bars = []
    for j, (key, text) in enumerate([("acceleration", "加速"), ("power", "动力"),
                                     ("braking", "制动"), ("suspension", "悬挂")]):
        rating_bars.append(label(key + "Label", [40, 150 + j * 60, 120, 40, TOP_LEFT], text, 24))
        rating_bars.append(image(key, [170, 160 + j * 60, 240, 24, TOP_LEFT], GREEN, fill=0))
    objects = [
        sound_manager([("Click", "ClickClip", False)], [("Music", "MenuMusicClip")]),
        obj("Showroom", [comp("Renderer", material="ShowroomFloor", mesh="plane",
                              size=[200, 1, 60])], showroom, position=[0, 0, 0]),
        # The view in use (tagged as the main camera): it moves to the selected vehicle's
        # camera point and looks at the vehicle's front from its door side.
        obj("ShowroomCamera", [comp("Camera", fieldOfView=50)], position=[9, 7, 15],
            rotation=[16, -149, 0], tag="MainCamera"),
        obj(shop, [comp(
            "VehicleSelection",
            your_cash="Canvas/Cash", vehicle_cash="Canvas/Price",
            acceleration="Canvas/Ratings/acceleration", power="Canvas/Ratings/power",
            braking="Canvas/Ratings/braking", suspension="Canvas/Ratings/suspension",
            slider="Canvas/Panel", main_camera="ShowroomCamera",
            unlock_previous_panel="Canvas/UnlockPrevious",
            set_vehicle_cash=[v["price"] for v in vehicles],
            slider_position=[float(-320 + 160 * i) for i in range(len(vehicles))],
            vehicle_specification=[v["ratings"] for v in vehicles],
            vehicles_images=["Canvas/Vehicles/Vehicle%d" % i for i in range(len(vehicles))],
            vehicles3d=["Showroom/Vehicle%d/CameraPoint" % i for i in range(len(vehicles))],
            VideoNotAvailableScreen="Canvas/VideoNotAvailable",
            NotEnoughCashScreen="Canvas/NotEnoughCash",
            msgText="Canvas/MsgText")]),
        obj("Canvas", [canvas_scaler()], [
            label("Title", [440, 20, 400, 60, TOP], "车库", 44),
            label("CashTitle", [900, 30, 140, 40, TOP_RIGHT], "金币", 26),
            label("Cash", [1040, 30, 200, 40, TOP_RIGHT], "0", 30, GOLD),
            button("CoinVideo", [1040, 80, 200, 50, TOP_RIGHT], s("VideoGetCoins"), "看视频+20000",
                   GOLD),
            label("PriceTitle", [440, 100, 120, 40, TOP], "价格", 26),
            label("Price", [560, 100, 200, 40, TOP], "0", 30, GOLD),
            obj("Ratings", children=rating_bars),
            # Slides to each vehicle's slider_position (-320 .. 320 units): centred, it
            # stays on the screen at every one.
            obj("Panel", [rect(440, 380, 400, 160, BOTTOM)], [
                label("PriceTag", [460, 390, 360, 40], "0", 30, GOLD),
                obj("Locked", children=[
                    button("BuyButton", [460, 450, 360, 80], s("btnEvents", "buy"), "购买",
                           GOLD)]),
                obj("Unlocked", children=[
                    button("PlayButton", [460, 450, 360, 80], s("btnEvents", "play"), "开始",
                           GREEN)]),
            ]),
            obj("Vehicles", children=cards),
            button("BackButton", [20, 20, 140, 60, TOP_LEFT], s("btnEvents", "back"), "返回", GREY),
            modal("UnlockPrevious", [390, 210, 500, 300], DARK, [
                label("Text", [410, 260, 460, 80], "请先解锁前一辆车", 30),
                button("CrossButton", [540, 400, 200, 70], s("btnEvents", "cross"), "知道了"),
            ], active=False),
            inst("VideoNotAvailable", children=[
                button("CloseButton", [540, 400, 200, 70], s("CloseVideoNotAvailableScreen"),
                       "关闭")]),
            modal("NotEnoughCash", [390, 210, 500, 300], DARK, [
                label("Text", [410, 260, 460, 80], "金币不足", 30),
                button("CloseButton", [540, 400, 200, 70], s("CloseNotEnoughCashScreen"),
                       "关闭"),
            ], active=False),
            inst("MsgText"),
        ]),
    ]
    return scene_file("VehicleShop", imports=[COMMON], assets=assets, objects=objects)


# ---- level select --------------------------------------------------------------------


def level_select(content, levels):
    menu = "LevelMenu"

    def lm(op, arg=None):
        return [bind(menu, "LevelMenuController", op, arg)]

    cards = []
    for k, level in enumerate(levels):
        # One row, the cards 450 units apart by their positions; the row scrolls the
        # selected card to the place of the first. The card shows its number itself: the
        # selected card hides its select button. The badge sits under the card, clear of
        # the select button.
        x, y = 60, 220
        cards.append(obj("Level%d" % (k + 1), [
            rect(x, y, 180, 200, LEFT),
            comp("Image", color=["#2A9D8F", "#E9C46A", "#8E7CC3"][level["env"] - 1]),
            comp("TextLabel", text=str(k + 1), fontSize=48)], [
            button("Select", [x, y, 180, 200], lm("SelectLevel", k + 1), None, "#00000000"),
            image("Selected", [x - 6, y - 6, 192, 212], "#FFFFFF40", active=False),
            image("Lock", [x + 60, y + 60, 60, 80], "#222222DD"),
            button("Video", [x + 10, y + 210, 160, 56], lm("WatchVideo"), "看视频解锁", GOLD,
                   active=False),
        ], position=[450.0 * k, 0, 0]))
    objects = [
        sound_manager([("Click", "ClickClip", False)], [("Music", "MenuMusicClip")]),
        obj(menu, [comp("LevelMenuController", Content="Canvas/Scroll/Content",
                        SelectLevelButton="Canvas/PlayButton",
                        VideoNotAvailableScreen="Canvas/VideoNotAvailable",
                        msgText="Canvas/MsgText")]),
        obj("Canvas", [canvas_scaler()], [
            obj("Background", [stretch(), comp("Image", color="#2B2D42")]),
            label("Title", [440, 40, 400, 70, TOP], "选择关卡", 48),
            # The row's view: as wide as the screen; what scrolls out of it is not shown.
            obj("Scroll", [rect(0, 200, 1280, 300, (LEFT, RIGHT), mask=True)],
                [obj("Content", [stretch()], cards)]),
            button("PlayButton", [980, 620, 260, 80, BOTTOM_RIGHT], lm("NextScene"), "开始",
                   GREEN),
            button("BackButton", [20, 20, 140, 60, TOP_LEFT], lm("PreviousScene"), "返回", GREY),
            inst("VideoNotAvailable", children=[
                button("CloseButton", [540, 400, 200, 70], lm("CloseVideoNotAvailableScreen"),
                       "关闭")]),
            inst("MsgText"),
        ]),
    ]
    return scene_file("LevelSelect", imports=[COMMON], objects=objects)


# ---- loading -------------------------------------------------------------------------


TIPS = ["小提示: 进站前松开油门, 速度低于2时巴士会停下。",
        "小提示: 看到转弯提示时, 提前把转向滑块推到对应一侧。",
        "小提示: 倒车路段里巴士向后行驶, 注意站台的位置。",
        "小提示: 乘客全部上车后才能关门出发。"]


def loading(content, levels):
    objectives = []
    for k, level in enumerate(levels):
        stops = sum(1 for leg in level["legs"])
        objectives.append(label("Level%d" % (k + 1), [340, 200, 600, 120],
                                "第%d关: 驾驶巴士依次停靠%d个站台, 接送乘客。" % (k + 1, stops),
                                32, active=False))
    tips = [label("Tip%d" % (i + 1), [240, 560, 800, 60, BOTTOM], t, 26, active=False)
            for i, t in enumerate(TIPS)]
    # The objective of the chosen level first; its confirm button shows a tip and starts
    # loading the gameplay (the loader's LoadingController starts when it is shown).
    go = [bind("Loading", "ObjectiveManager", "ok"),
          bind("Loader", "ActiveSwitch", "Show"),
          bind("Canvas/LoadingView", "ActiveSwitch", "Show"),
          bind("Canvas/Objective", "ActiveSwitch", "Hide")]
    objects = [
        obj("Loading", [comp("ObjectiveManager", LoadingScreenUI="Canvas/Tips",
                             ObjectiveUI="Canvas/Objective/Objectives")],
            [obj("Bus", [comp("Renderer", mesh="box", size=[4, 4, 12])])]),
        obj("Loader", [comp("LoadingController", trainTransform="Loading/Bus"),
                       comp("ActiveSwitch")], active=False),
        obj("Canvas", [canvas_scaler()], [
            obj("Background", [stretch(), comp("Image", color="#1D3557")]),
            obj("Objective", [comp("ActiveSwitch")], [
                label("Title", [440, 80, 400, 70, TOP], "任务目标", 44),
                obj("Objectives", children=objectives),
                button("OkButton", [540, 380, 200, 70], go, "好的", GREEN),
            ]),
            obj("LoadingView", [comp("ActiveSwitch")], [
                label("Title", [440, 80, 400, 70, TOP], "加载中", 44),
                obj("Wheel", [rect(610, 400, 60, 60), comp("Image", color="#F1FAEE"),
                              comp("LoadingWheel")]),
            ], active=False),
            obj("Tips", children=tips),
        ]),
    ]
    return scene_file("Loading", objects=objects)


# ---- bicycles ------------------------------------------------------------------------


def bicycle_selection(content):
    bikes = content["bicycles"]
    holder = "Bikes"

    def b(op, arg=None):
        return [bind(holder, "BicycleSelection", op, arg)]

    assets = [{"name": "BikeFloor", "kind": "Material", "color": "#A8DADC"}]
    models, thumbs = [], []
    for i, bike in enumerate(bikes):
        assets.append({"name": "BikeBody%d" % i, "kind": "Material", "color": bike["color"]})
        assets.append({"name": "BikeThumbPressed%d" % i, "kind": "Texture", "width": 4,
                       "height": 4, "color": bike["color"]})
        assets.append({"name": "BikeThumb%d" % i, "kind": "Texture", "width": 4, "height": 4,
                       "color": "#6C757D"})
        models.append(obj("Bike%d" % i, [comp("Renderer", material="BikeBody%d" % i,
                                              mesh="box", size=[0.6, 2, 3])],
                          position=[0, 1, 0], active=(i == 0)))
        # Bicycle 0 is always unlocked, so its thumbnail browses as an unlocked one.
        op = "unlockBikeEvents" if i == 0 else "bikeSelectionEvents"
        x = 200 + i * 230
        thumbs.append(obj("Bike%d" % i, [rect(x, 540, 200, 140, BOTTOM),
                                         comp("Image", sprite="BikeThumb%d" % i),
                                         comp("Button", onClick=b(op, i)),
                                         comp("TextLabel", text=bike["name"])], [
            image("Lock", [x + 150, 545, 40, 40], "#222222DD"),
        ]))
    bars = [image("Bar%d" % j, [60, 200 + j * 60, 260, 26, TOP_LEFT], GREEN, fill=0)
            for j in range(3)]
    objects = [
        obj("Audio", children=[
            obj("Music", [comp("AudioSource", clip="MenuMusicClip", loop=True,
                               playOnAwake=True)]),
            obj("Sound", [comp("AudioSource", clip="ClickClip")]),
        ]),
        obj("Stage", [comp("Renderer", material="BikeFloor", mesh="plane", size=[20, 1, 20])],
            models),
        # The view in use, on the selected bicycle from the front and its right.
        obj("StageCamera", [comp("Camera", fieldOfView=45)], position=[4.5, 2, 2.5],
            rotation=[11, -119, 0], tag="MainCamera"),
        obj(holder, [comp(
            "BicycleSelection",
            bikes=["Stage/Bike%d" % i for i in range(len(bikes))],
            bike_properties=["Canvas/Properties/Bar%d" % j for j in range(3)],
            lock_bikes=["Canvas/Thumbs/Bike%d/Lock" % i for i in range(len(bikes))],
            btns=["Canvas/PlayButton", "Canvas/BuyButton"],
            vehicle_image=["Canvas/Thumbs/Bike%d" % i for i in range(len(bikes))],
            pressed_sprite=["BikeThumbPressed%d" % i for i in range(len(bikes))],
            unpressed_sprite=["BikeThumb%d" % i for i in range(len(bikes))],
            cash_not_enough="Canvas/CashNotEnough",
            texts=["Canvas/Cash", "Canvas/Price"],
            bike_prices=[bike["price"] for bike in bikes],
            bike_selection_btns=["Canvas/Thumbs/Bike%d" % i for i in range(len(bikes))],
            music_source="Audio/Music", sound_source="Audio/Sound", button="ClickClip")]),
        obj("Canvas", [canvas_scaler()], [
            label("Title", [440, 20, 400, 60, TOP], "自行车", 44),
            label("Cash", [1040, 30, 200, 40, TOP_RIGHT], "0", 30, GOLD),
            label("Price", [540, 110, 200, 40, TOP], "0", 30, GOLD),
            obj("Properties", children=bars),
            obj("Thumbs", children=thumbs),
            button("PlayButton", [980, 420, 260, 80, RIGHT], b("btnEvent", "play"), "出发", GREEN,
                   active=False),
            button("BuyButton", [980, 320, 260, 80, RIGHT], b("btnEvent", "buy"), "购买", GOLD,
                   active=False),
            button("BackButton", [20, 20, 140, 60, TOP_LEFT], b("btnEvent", "back"), "返回", GREY),
            modal("CashNotEnough", [390, 210, 500, 300], DARK, [
                label("Text", [410, 260, 460, 80], "金币不足", 30),
                button("OkButton", [540, 400, 200, 70], b("btnEvent", "ok"), "好的"),
            ], active=False),
        ]),
    ]
    return scene_file("BicycleSelection", imports=[COMMON], assets=assets, objects=objects)


def mode_selection(content, idx):
    objects = [
        obj("Canvas", [canvas_scaler()], [
            obj("Background", [stretch(), comp("Image", color="#457B9D")]),
            label("Title", [340, 100, 600, 80], "选择模式", 48),
            button("CityButton", [440, 280, 400, 90],
                   [bind(SC, "SceneController", "GotoScene", idx["LevelSelect"])],
                   "城市公交", GREEN),
            button("MenuButton", [440, 400, 400, 90],
                   [bind(SC, "SceneController", "GotoMainMenu")], "返回主菜单", GREY),
        ]),
    ]
    return scene_file("ModeSelection", objects=objects)
